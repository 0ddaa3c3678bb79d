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

// A sample the follow-up fits when the strata are left aside: in the covariate file, with
// every covariate.
bool FittedBeforeStrata(const FollowupData& data, Eigen::Index row) {
  const bool leftOut = !data.leftOut.empty() && data.leftOut[static_cast<std::size_t>(row)] != 0;
  return !leftOut && !data.covariates.row(row).hasNaN();
}

// The strata as a factor: an indicator of each stratum that takes part but the first.
// A stratum whose fitted samples are all cases (or all controls) is fitted exactly by its
// own indicator, whose coefficient runs to infinity while every other coefficient and
// every deviance difference reach those of the fit without its samples: its samples are
// left out, which is that limit, and named in `notes`. A stratum without a fitted sample
// has no indicator (it would be a constant column). Throws RunError when every stratum
// holds one group only.
void AddStrataFactor(const Dataset& dataset, const std::string& covariateFile, FollowupData& data,
                     std::vector<std::string>& notes) {
  const Eigen::Index samples = data.covariates.rows();
  const std::size_t strata = dataset.strataNames.size();
  std::vector<std::int64_t> cases(strata, 0), controls(strata, 0);
  for (Eigen::Index row = 0; row < samples; ++row) {
    if (!FittedBeforeStrata(data, row)) continue;
    const auto stratum = static_cast<std::size_t>(dataset.sampleStrata[static_cast<std::size_t>(row)]);
    ++(data.phenotype[static_cast<std::size_t>(row)] != 0 ? cases : controls)[stratum];
  }
  std::vector<Eigen::Index> column(strata, -1);
  Eigen::Index added = 0;
  bool reference = false;
  for (std::size_t k = 0; k < strata; ++k) {
    if (cases[k] == 0 || controls[k] == 0) {
      if (cases[k] + controls[k] > 0) {
        notes.push_back("follow-up: stratum " + dataset.strataNames[k] + " of " + dataset.strataColumn + " (" +
                        std::to_string(cases[k]) + " cases, " + std::to_string(controls[k]) +
                        " controls) left out: a stratum of one group is fitted exactly by its own indicator");
      }
      continue;
    }
    if (reference) column[k] = added++;
    reference = true;
  }
  if (!reference) {
    throw RunError(covariateFile + ": no sample left for the follow-up: every stratum of " + dataset.strataColumn +
                        " holds cases only or controls only among the samples with every covariate");
  }
  if (data.leftOut.empty()) data.leftOut.assign(static_cast<std::size_t>(samples), 0);
  const Eigen::Index before = data.covariates.cols();
  data.covariates.conservativeResize(samples, before + added);
  data.covariates.rightCols(added).setZero();
  for (Eigen::Index row = 0; row < samples; ++row) {
    const auto stratum = static_cast<std::size_t>(dataset.sampleStrata[static_cast<std::size_t>(row)]);
    if (cases[stratum] == 0 || controls[stratum] == 0) data.leftOut[static_cast<std::size_t>(row)] = 1;
    if (column[stratum] >= 0) data.covariates(row, before + column[stratum]) = 1.0;
  }
  for (std::size_t k = 0; k < strata; ++k) {
    if (column[k] >= 0) data.covariateNames.push_back(dataset.strataColumn + "=" + dataset.strataNames[k]);
  }
  data.stratum = dataset.sampleStrata;
}

// Each pair's tables, one per stratum, counted again from the store.
std::vector<std::int32_t> StrataTablesOf(const std::vector<TablePair>& pairs, const GenotypeStore& store) {
  const std::size_t cells = static_cast<std::size_t>(kPairTableSize) * static_cast<std::size_t>(store.tableStrata());
  std::vector<std::int32_t> tables(cells * pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) store.CountPairTable(pairs[i].snpA, pairs[i].snpB, tables.data() + cells * i);
  return tables;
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
    return kept.empty() ? kNoCovariateColumns : kept;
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
  // No column would name every column, the strata's among them: the strata alone are fitted.
  return kept.empty() ? kNoCovariateColumns : kept;
}

void CheckCovariatesAgainstDataset(const Dataset& dataset, const std::string& covariateFile,
                                   const std::vector<std::string>& columns) {
  try {
    std::vector<std::uint8_t> phenotype;
    const std::vector<SampleId> ids = StoreOrderSamples(dataset, phenotype);
    MatchedCovariates matched = MatchToSamples(ids, phenotype, SourceOf(dataset), covariateFile, columns);
    // The strata too, so that a covariate collinear with them fails before the screen.
    std::vector<std::string> notes;
    if (dataset.stratified()) AddStrataFactor(dataset, covariateFile, matched.match.data, notes);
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
    if (outcome.dataset.stratified()) AddStrataFactor(outcome.dataset, covariateFile, match.data, results.notes);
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
    if (outcome.dataset.stratified()) results.beyondTables = StrataTablesOf(outcome.followUps, store);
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
