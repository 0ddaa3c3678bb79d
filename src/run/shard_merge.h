#pragma once
// The merge of a run's shards into the files of one whole run.

#include <string>

#include "report/run_outcome.h"
#include "run/follow_up.h"
#include "run/shard_file.h"

namespace pairscreen {

class RunLog;

struct MergedRun {
  RunOutcome outcome;
  // The shards' run, for the run log: shard 1's command line (without --shard), kernel,
  // threads and phase seconds (screening: the sum over the shards).
  ShardRunSettings run;
};

// Reads PREFIX.shard-K-of-N for K = 1 .. N (N from the files present) and checks that
// every shard is there, whole, of the same run and holds its share of the plan; throws
// RunError naming the first that is not, before anything is printed or written. Then
// prints the whole run's console lines on `log` and writes its three result files when
// the shards' run writes them, under temporary names: outcome.pendingResults, for the
// caller to commit.
MergedRun MergeShards(const std::string& prefix, RunLog& log);

// The covariate follow-up of a merged run whose shards asked for one: reads the PLINK
// fileset again into a store (after checking that it is the one the shards screened:
// the same files and sizes, samples and SNPs), then follows the hits up as FollowUpPairs
// does, on `threads` threads. Throws RunError naming what changed or failed.
FollowUpResults FollowUpMergedRun(MergedRun& merged, int threads);

}  // namespace pairscreen
