#pragma once
// The tail of a run or a merge that writes the named tables: the covariate follow-up of
// the hits (when asked), the run log's closing lines, every table, then the specified
// files and the tables renamed into place together.

#include <cstdint>
#include <string>
#include <vector>

#include "report/result_files.h"
#include "report/run_log_file.h"
#include "report/run_outcome.h"
#include "screen/record_rule.h"
#include "store/genotype_store.h"

namespace pairscreen {

// The named tables asked for.
struct OutputRequest {
  std::string prefix;                       // PREFIX.pairs.tsv, PREFIX.snps.tsv, PREFIX.log, ...
  std::int64_t top = 0;                     // PREFIX.top.tsv of this many pairs (0: none)
  bool report = false;                      // PREFIX.report.html
  std::string covariates;                   // the covariate table of the follow-up (empty: none)
  std::vector<std::string> covariateNames;  // its columns to use (empty: all)
  std::int64_t topInteraction = 0;          // PREFIX.top-interaction.tsv of this many pairs (0: none)
};

// Fails before anything is written when the tables could not be created beside PREFIX.
void CheckTablesCanBeWritten(const std::string& prefix);

// `run` holds the description of the run with its leading notes; `store` the screened
// genotypes, needed for a follow-up; `results` the specified files written, committed
// here with the tables. Throws RunError on a failed follow-up or write, with no file
// replaced.
void FinishRun(const OutputRequest& request, RunDescription run, const RecordRule& rule, const RunOutcome& outcome,
               const GenotypeStore* store, ResultFiles& results, int threads);

}  // namespace pairscreen
