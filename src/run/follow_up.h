#pragma once
// The covariate-adjusted follow-up of a screen's hits: the recorded pairs and the pairs
// kept beyond them, fitted on the samples called for both SNPs and with every covariate.

#include <string>
#include <vector>

#include "followup/pair_followup.h"
#include "report/run_outcome.h"

namespace pairscreen {

class GenotypeStore;
struct Dataset;

struct FollowUpResults {
  std::vector<PairFollowup> recorded;   // one per record, in record order
  std::vector<PairFollowup> beyond;     // one per outcome.followUps pair
  // A stratified run's tables of each outcome.followUps pair, tableStrata() in a row, as
  // the screen counted them (else none).
  std::vector<std::int32_t> beyondTables;
  std::vector<PairFollowup> top;        // one per outcome.top entry
  std::vector<PairFollowup> topInteraction;  // one per outcome.topInteraction entry
  std::string covariateFile;
  std::vector<std::string> covariates;
  std::int32_t absentFromFile = 0;      // samples without a line in the covariate file
  std::int32_t missingValue = 0;        // samples with an NA among the chosen covariates
  std::int64_t samplesFitted = 0;       // samples with every covariate
  std::vector<std::string> notes;       // for the log: strata of one group left out
};

// The covariate columns to fit beside strata: where the strata table is the covariate
// table, its strata column is no covariate (the strata enter as a factor of their own), so
// it is dropped from `columns`, or, when they are empty (every column), from the header's;
// when no other column is left, the list is kNoCovariateColumns (the strata alone are
// fitted). Other tables keep `columns` as they are. Throws RunError when the header cannot
// be read.
std::vector<std::string> CovariateColumnsBesideStrata(const std::string& covariateFile,
                                                      const std::vector<std::string>& columns,
                                                      const std::string& strataFile, const std::string& strataName);

// Reads the covariate file alone, so that a bad one is refused before the screen; throws
// RunError as FollowUpPairs does.
void CheckCovariateFile(const std::string& covariateFile, const std::vector<std::string>& columns);

// Reads the covariates and matches them to the data set's analysed samples as the
// follow-up will (with a stratified data set's strata factor), so that IDs that match no
// sample, no sample left, or a constant or collinear covariate fail the run before the
// screen; throws RunError as FollowUpPairs does.
void CheckCovariatesAgainstDataset(const Dataset& dataset, const std::string& covariateFile,
                                   const std::vector<std::string>& columns);

// Reads the covariates, matches them to the data set's analysed samples (by their IDs,
// outcome.dataset.samples), adds a stratified screen's strata as a factor (one indicator
// column NAME=STRATUM for every stratum but the first; a stratum of one group among the
// fitted samples is left out, as its indicator's limit fits it, and noted) and fits every pair (the records, the pairs beyond them, the
// top pairs, the top interaction pairs), its genotypes from the store, on
// `threads` threads. Throws RunError on a bad covariate file or when the
// covariates cannot be used (no sample left, a constant or collinear covariate).
// topPairs, topInteractionPairs: how many of outcome.top (the --top list) and of
// outcome.topInteraction (the --top-interaction list) to follow up.
FollowUpResults FollowUpPairs(const RunOutcome& outcome, const GenotypeStore& store, std::size_t topPairs,
                              std::size_t topInteractionPairs, const std::string& covariateFile,
                              const std::vector<std::string>& columns, int threads);

}  // namespace pairscreen
