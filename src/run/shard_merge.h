#pragma once
// The merge of a run's shards into the files of one whole run.

#include <functional>
#include <memory>
#include <string>

#include "report/run_outcome.h"
#include "report/result_files.h"
#include "store/genotype_store.h"
#include "run/follow_up.h"
#include "run/shard_file.h"

namespace pairscreen {

class LineSink;

struct MergedRun {
  RunOutcome outcome;
  // The result files, written but not renamed into place (for the caller to commit with
  // the tables), and the fileset's genotypes read again for a follow-up.
  ResultFiles results;
  std::unique_ptr<GenotypeStore> store;
  // The shards' run, for the run log: shard 1's command line (without --shard), kernel,
  // threads and phase seconds (screening: the sum over the shards).
  ShardRunSettings run;
  std::vector<std::string> shardFiles;  // the shard files merged, K = 1 .. N
};

// Reads PREFIX.shard-K-of-N for K = 1 .. N (N from the files present) and checks that
// every shard is there, whole, of the same run and holds its share of the plan; throws
// RunError naming the first that is not, before anything is printed or written. Then
// prints the whole run's console lines on `console` and writes its three result files when
// the shards' run writes them, under temporary names: merged.results, for the
// caller to commit.
// beforeWriting, when given, is called once the shards are read and checked, before
// anything is printed or written; a RunError it throws fails the merge with nothing out.
MergedRun MergeShards(const std::string& prefix, LineSink& console,
                      const std::function<void(MergedRun&)>& beforeWriting = {});

// For the covariate follow-up of a merged run whose shards asked for one: checks the
// covariate file, reads the PLINK fileset (or the VCF) again into merged.store after checking
// that it is the one the shards screened (the same files and sizes, samples and SNPs,
// then the same genotype counts of every SNP and tables of the kept pairs), on `threads`
// threads, and takes the samples' IDs into merged.outcome.dataset.
// Throws RunError naming what changed or failed.
void ReloadForFollowUp(MergedRun& merged, int threads);

}  // namespace pairscreen
