#include "run/follow_up.h"

#include <unordered_map>

#include "core/run_error.h"
#include "followup/covariate_file.h"
#include "followup/followup_error.h"
#include "formats/shown_text.h"
#include "store/genotype_store.h"

namespace pairscreen {
namespace {

// The analysed samples in the store's order (cases, then controls) and their phenotypes.
std::vector<SampleId> StoreOrderSamples(const Dataset& dataset, std::vector<std::uint8_t>& phenotype) {
  std::vector<SampleId> ids;
  ids.reserve(dataset.samples.size());
  for (const SampleName& sample : dataset.samples) ids.push_back(SampleId{sample.fid, sample.iid});
  phenotype.assign(ids.size(), 0);
  for (std::size_t row = 0; row < ids.size() && row < static_cast<std::size_t>(dataset.ncase); ++row) phenotype[row] = 1;
  return ids;
}

// Every SNP of the pairs, decoded once.
class SnpCodeCache {
 public:
  SnpCodeCache(const GenotypeStore& store, std::size_t samples) : store_(store), samples_(samples) {}
  const std::uint8_t* Codes(std::int32_t s) {
    auto [slot, added] = codes_.try_emplace(s);
    if (added) {
      slot->second.resize(samples_);
      store_.SnpCodes(s, slot->second.data());
    }
    return slot->second.data();
  }

 private:
  const GenotypeStore& store_;
  std::size_t samples_;
  std::unordered_map<std::int32_t, std::vector<std::uint8_t>> codes_;
};

// A follow-up message as an error line shows it: fields of the covariate table quoted in
// it keep their control bytes out of the terminal.
std::string ShownMessage(const FollowupError& error) {
  const std::string_view what = error.what();
  return EscapedPrefix(what, what.size(), true);
}

// The setup's refusals (a constant or collinear covariate) name the covariate; the
// file is added so that the line says where it comes from.
FollowupSetup MakeSetup(const FollowupData& data, const std::string& covariateFile) {
  try {
    return FollowupSetup(data);
  } catch (const FollowupError& error) {
    throw RunError(covariateFile + ": " + ShownMessage(error));
  }
}

}  // namespace

void CheckCovariateFile(const std::string& covariateFile, const std::vector<std::string>& columns) {
  try {
    ReadCovariateFile(covariateFile, columns);
  } catch (const FollowupError& error) {
    throw RunError(ShownMessage(error));
  }
}

FollowUpResults FollowUpPairs(const RunOutcome& outcome, const GenotypeStore& store, const std::string& covariateFile,
                              const std::vector<std::string>& columns, int threads) {
  FollowUpResults results;
  results.covariateFile = covariateFile;
  try {
    const CovariateTable table = ReadCovariateFile(covariateFile, columns);
    std::vector<std::uint8_t> phenotype;
    const std::vector<SampleId> ids = StoreOrderSamples(outcome.dataset, phenotype);
    const CovariateMatch match = MatchCovariates(table, ids, phenotype);
    results.covariates = table.names;
    results.absentFromFile = match.absentFromFile;
    results.missingValue = match.missingValue;
    if (match.absentFromFile + match.missingValue == static_cast<std::int32_t>(ids.size())) {
      throw RunError(covariateFile + ": no sample left for the follow-up: of the " + std::to_string(ids.size()) +
                     " analysed samples, " + std::to_string(match.absentFromFile) + " have no line in the file and " +
                     std::to_string(match.missingValue) + " have an NA among the chosen covariates");
    }
    const FollowupSetup setup = MakeSetup(match.data, covariateFile);
    results.samplesFitted = setup.samples();

    SnpCodeCache cache(store, ids.size());
    std::vector<SnpPairCodes> pairs;
    const AssociationList& records = *outcome.records;
    for (std::int32_t r = 0; r < records.count(); ++r) {
      pairs.push_back({cache.Codes(records.snpA(r)), cache.Codes(records.snpB(r))});
    }
    for (const TablePair& pair : outcome.followUps) {
      pairs.push_back({cache.Codes(pair.snpA), cache.Codes(pair.snpB)});
    }
    std::vector<PairFollowup> fitted = FitPairs(setup, pairs, threads);
    results.beyond.assign(fitted.begin() + records.count(), fitted.end());
    fitted.resize(static_cast<std::size_t>(records.count()));
    results.recorded = std::move(fitted);
  } catch (const FollowupError& error) {
    throw RunError(ShownMessage(error));
  }
  return results;
}

}  // namespace pairscreen
