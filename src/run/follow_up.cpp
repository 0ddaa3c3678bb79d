#include "run/follow_up.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "core/id_table_header.h"
#include "core/run_error.h"
#include "followup/covariate_file.h"
#include "followup/followup_error.h"
#include "formats/dataset.h"
#include "formats/shown_text.h"
#include "store/genotype_store.h"

namespace pairscreen {
namespace {

// The analysed samples in the store's order (cases, then controls) and their phenotypes.
std::vector<SampleId> StoreOrderSamples(const Dataset& dataset, std::vector<std::uint8_t>& phenotype) {
  std::vector<SampleId> ids;
  ids.reserve(dataset.samples.size());
  for (std::size_t row = 0; row < dataset.samples.size(); ++row) {
    SampleName sample = dataset.samples[row];
    ids.push_back(SampleId{std::move(sample.fid), std::move(sample.iid)});
  }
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

// Where the samples come from, and one of them, for the line that refuses a table of other IDs.
struct SampleSource {
  std::string name;
  SampleId first;
};

SampleSource SourceOf(const Dataset& dataset) {
  SampleSource source{dataset.sampleListFile.empty() ? "the data set" : dataset.sampleListFile, {}};
  const SampleName& first = dataset.firstListedSample;
  source.first = {first.fid, first.iid};
  return source;
}

// A table whose IDs match no analysed sample is a mismatch of IDs, not missing values.
void RefuseUnmatchedIds(const CovariateTable& table, const CovariateMatch& match, std::size_t samples,
                        const SampleSource& source) {
  if (table.samples.empty() || samples == 0 || match.absentFromFile != static_cast<std::int32_t>(samples)) return;
  const auto text = [&](const SampleId& id) { return table.byIidOnly ? id.iid : id.fid + " " + id.iid; };
  throw RunError(table.file + ": no sample left for the follow-up: " +
                 NoIdMatchesMessage(table.samples.size(), text(table.samples.front()), source.name,
                                    text(source.first), table.byIidOnly) +
                 "; of the " + std::to_string(samples) + " analysed samples, " + std::to_string(samples) +
                 " have no line in the file");
}

// The covariates matched to the analysed samples (in store order).
struct MatchedCovariates {
  CovariateTable table;
  CovariateMatch match;
};

MatchedCovariates MatchToSamples(const std::vector<SampleId>& ids, const std::vector<std::uint8_t>& phenotype,
                                 const SampleSource& source, const std::string& covariateFile,
                                 const std::vector<std::string>& columns) {
  MatchedCovariates matched;
  matched.table = ReadCovariateFile(covariateFile, columns);
  matched.match = MatchCovariates(matched.table, ids, phenotype);
  RefuseUnmatchedIds(matched.table, matched.match, ids.size(), source);
  const CovariateMatch& match = matched.match;
  if (match.absentFromFile + match.missingValue == static_cast<std::int32_t>(ids.size())) {
    throw RunError(covariateFile + ": no sample left for the follow-up: of the " + std::to_string(ids.size()) +
                   " analysed samples, " + std::to_string(match.absentFromFile) + " have no line in the file and " +
                   std::to_string(match.missingValue) + " have an NA among the chosen covariates");
  }
  return matched;
}

// The strata as a factor: an indicator of each stratum but the first.
void AddStrataFactor(const Dataset& dataset, FollowupData& data) {
  const Eigen::Index samples = data.covariates.rows();
  const Eigen::Index before = data.covariates.cols();
  const Eigen::Index added = static_cast<Eigen::Index>(dataset.strataNames.size()) - 1;
  if (added <= 0) return;
  data.covariates.conservativeResize(samples, before + added);
  data.covariates.rightCols(added).setZero();
  for (Eigen::Index row = 0; row < samples; ++row) {
    const std::int32_t stratum = dataset.sampleStrata[static_cast<std::size_t>(row)];
    if (stratum > 0) data.covariates(row, before + stratum - 1) = 1.0;
  }
  for (std::size_t k = 1; k < dataset.strataNames.size(); ++k) {
    data.covariateNames.push_back(dataset.strataColumn + "=" + dataset.strataNames[k]);
  }
}

}  // namespace

std::vector<std::string> CovariateColumnsBesideStrata(const std::string& covariateFile,
                                                      const std::vector<std::string>& columns,
                                                      const std::string& strataFile, const std::string& strataName) {
  std::error_code error;
  if (strataFile.empty() || !std::filesystem::equivalent(covariateFile, strataFile, error)) return columns;
  std::vector<std::string> kept;
  if (!columns.empty()) {
    std::copy_if(columns.begin(), columns.end(), std::back_inserter(kept),
                 [&](const std::string& name) { return name != strataName; });
    return kept;
  }
  std::ifstream in(covariateFile);
  std::string line;
  if (!std::getline(in, line)) throw RunError(covariateFile + ": the file is empty; expected a header FID IID NAME ...");
  std::istringstream words(line);
  std::vector<std::string> header;
  for (std::string word; words >> word;) header.push_back(word);
  for (std::size_t f = LeadingIdColumns(header).count; f < header.size(); ++f) {
    if (header[f] != strataName) kept.push_back(header[f]);
  }
  // No column names every column: the strata's among them.
  if (kept.empty()) {
    throw RunError(covariateFile + ": no covariate beside the strata column " + strataName +
                   " (the strata enter the follow-up by themselves); give --covar a table with covariates");
  }
  return kept;
}

void CheckCovariatesAgainstDataset(const Dataset& dataset, const std::string& covariateFile,
                                   const std::vector<std::string>& columns) {
  try {
    std::vector<std::uint8_t> phenotype;
    const std::vector<SampleId> ids = StoreOrderSamples(dataset, phenotype);
    const MatchedCovariates matched = MatchToSamples(ids, phenotype, SourceOf(dataset), covariateFile, columns);
    MakeSetup(matched.match.data, covariateFile);
  } catch (const FollowupError& error) {
    throw RunError(error.what());
  }
}

void CheckCovariateFile(const std::string& covariateFile, const std::vector<std::string>& columns) {
  try {
    ReadCovariateFile(covariateFile, columns);
  } catch (const FollowupError& error) {
    throw RunError(ShownMessage(error));
  }
}

FollowUpResults FollowUpPairs(const RunOutcome& outcome, const GenotypeStore& store, std::size_t topPairs,
                              std::size_t topInteractionPairs, const std::string& covariateFile,
                              const std::vector<std::string>& columns, int threads) {
  FollowUpResults results;
  results.covariateFile = covariateFile;
  try {
    std::vector<std::uint8_t> phenotype;
    const std::vector<SampleId> ids = StoreOrderSamples(outcome.dataset, phenotype);
    const MatchedCovariates matched =
        MatchToSamples(ids, phenotype, SourceOf(outcome.dataset), covariateFile, columns);
    CovariateMatch match = matched.match;
    if (outcome.dataset.stratified()) AddStrataFactor(outcome.dataset, match.data);
    results.covariates = match.data.covariateNames;
    results.absentFromFile = match.absentFromFile;
    results.missingValue = match.missingValue;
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
    for (std::size_t i = 0; i < std::min(topPairs, outcome.top.size()); ++i) {
      pairs.push_back({cache.Codes(outcome.top[i].snpA), cache.Codes(outcome.top[i].snpB)});
    }
    const std::size_t topInteraction = std::min(topInteractionPairs, outcome.topInteraction.size());
    for (std::size_t i = 0; i < topInteraction; ++i) {
      pairs.push_back({cache.Codes(outcome.topInteraction[i].snpA), cache.Codes(outcome.topInteraction[i].snpB)});
    }
    // One fit for all four lists: the records, the pairs beyond them, the top pairs, the
    // top interaction pairs.
    std::vector<PairFollowup> fitted = FitPairs(setup, pairs, threads);
    const auto recordsEnd = fitted.begin() + records.count();
    const auto beyondEnd = recordsEnd + static_cast<std::ptrdiff_t>(outcome.followUps.size());
    const auto topEnd = fitted.end() - static_cast<std::ptrdiff_t>(topInteraction);
    results.recorded.assign(fitted.begin(), recordsEnd);
    results.beyond.assign(recordsEnd, beyondEnd);
    results.top.assign(beyondEnd, topEnd);
    results.topInteraction.assign(topEnd, fitted.end());
  } catch (const FollowupError& error) {
    throw RunError(ShownMessage(error));
  }
  return results;
}

}  // namespace pairscreen
