#include "run/follow_up.h"

#include <unordered_map>

#include "core/id_table_header.h"
#include "core/run_error.h"
#include "followup/covariate_file.h"
#include "followup/followup_error.h"
#include "formats/plink/plink_fileset.h"

namespace pairscreen {
namespace {

// The analysed samples in the store's order (cases, then controls, each in .fam order).
std::vector<SampleId> StoreOrderSamples(const PlinkFileset& fileset, std::vector<std::uint8_t>& phenotype) {
  std::vector<SampleId> ids(static_cast<std::size_t>(fileset.ncase + fileset.nctrl));
  phenotype.assign(ids.size(), 0);
  for (const PlinkSample& sample : fileset.samples) {
    if (sample.group < 0) continue;
    const std::size_t row = static_cast<std::size_t>(sample.group == 0 ? sample.indexInGroup : fileset.ncase + sample.indexInGroup);
    ids[row] = SampleId{sample.fid, sample.iid};
    phenotype[row] = sample.group == 0 ? 1 : 0;
  }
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

// The setup's refusals (a constant or collinear covariate) name the covariate; the
// file is added so that the line says where it comes from.
FollowupSetup MakeSetup(const FollowupData& data, const std::string& covariateFile) {
  try {
    return FollowupSetup(data);
  } catch (const FollowupError& error) {
    throw RunError(covariateFile + ": " + error.what());
  }
}

// A table whose IDs match no analysed sample is a mismatch of IDs, not missing values.
void RefuseUnmatchedIds(const CovariateTable& table, const CovariateMatch& match, const std::vector<SampleId>& ids,
                        const PlinkFileset& fileset) {
  if (table.samples.empty() || ids.empty() || match.absentFromFile != static_cast<std::int32_t>(ids.size())) return;
  const auto text = [&](const std::string& fid, const std::string& iid) {
    return table.byIidOnly ? iid : fid + " " + iid;
  };
  const SampleId& listed = table.samples.front();
  const PlinkSample& first = fileset.samples.front();  // the .fam's first line
  throw RunError(table.file + ": no sample left for the follow-up: " +
                 NoIdMatchesMessage(table.samples.size(), text(listed.fid, listed.iid), fileset.famPath,
                                    text(first.fid, first.iid), table.byIidOnly) +
                 "; of the " + std::to_string(ids.size()) + " analysed samples, " + std::to_string(ids.size()) +
                 " have no line in the file");
}

// The covariates matched to the fileset's analysed samples, with the setup that fits them.
struct MatchedCovariates {
  CovariateTable table;
  CovariateMatch match;
  std::vector<SampleId> ids;
};

MatchedCovariates MatchToFileset(const PlinkFileset& fileset, const std::string& covariateFile,
                                 const std::vector<std::string>& columns) {
  MatchedCovariates matched;
  matched.table = ReadCovariateFile(covariateFile, columns);
  std::vector<std::uint8_t> phenotype;
  matched.ids = StoreOrderSamples(fileset, phenotype);
  matched.match = MatchCovariates(matched.table, matched.ids, phenotype);
  RefuseUnmatchedIds(matched.table, matched.match, matched.ids, fileset);
  const CovariateMatch& match = matched.match;
  if (match.absentFromFile + match.missingValue == static_cast<std::int32_t>(matched.ids.size())) {
    throw RunError(covariateFile + ": no sample left for the follow-up: of the " + std::to_string(matched.ids.size()) +
                   " analysed samples, " + std::to_string(match.absentFromFile) + " have no line in the file and " +
                   std::to_string(match.missingValue) + " have an NA among the chosen covariates");
  }
  return matched;
}

}  // namespace

void CheckCovariateFile(const std::string& covariateFile, const std::vector<std::string>& columns) {
  try {
    ReadCovariateFile(covariateFile, columns);
  } catch (const FollowupError& error) {
    throw RunError(error.what());
  }
}

void CheckCovariatesAgainstFileset(const PlinkFileset& fileset, const std::string& covariateFile,
                                   const std::vector<std::string>& columns) {
  try {
    const MatchedCovariates matched = MatchToFileset(fileset, covariateFile, columns);
    MakeSetup(matched.match.data, covariateFile);
  } catch (const FollowupError& error) {
    throw RunError(error.what());
  }
}

FollowUpResults FollowUpPairs(const RunOutcome& outcome, const PlinkFileset& fileset, const std::string& covariateFile,
                              const std::vector<std::string>& columns, int threads) {
  FollowUpResults results;
  results.covariateFile = covariateFile;
  try {
    const MatchedCovariates matched = MatchToFileset(fileset, covariateFile, columns);
    const std::vector<SampleId>& ids = matched.ids;
    results.covariates = matched.table.names;
    results.absentFromFile = matched.match.absentFromFile;
    results.missingValue = matched.match.missingValue;
    const FollowupSetup setup = MakeSetup(matched.match.data, covariateFile);
    results.samplesFitted = setup.samples();

    SnpCodeCache cache(*outcome.store, ids.size());
    std::vector<SnpPairCodes> pairs;
    const AssociationList& records = *outcome.records;
    for (std::int32_t r = 0; r < records.count(); ++r) {
      pairs.push_back({cache.Codes(records.snpA(r)), cache.Codes(records.snpB(r))});
    }
    for (const TablePair& pair : outcome.followUps) {
      pairs.push_back({cache.Codes(pair.snpA), cache.Codes(pair.snpB)});
    }
    for (const TopPairs::Entry& entry : outcome.top) pairs.push_back({cache.Codes(entry.snpA), cache.Codes(entry.snpB)});
    // One fit for all three lists: the records, the pairs beyond them, the top pairs.
    std::vector<PairFollowup> fitted = FitPairs(setup, pairs, threads);
    const auto recordsEnd = fitted.begin() + records.count();
    const auto beyondEnd = recordsEnd + static_cast<std::ptrdiff_t>(outcome.followUps.size());
    results.recorded.assign(fitted.begin(), recordsEnd);
    results.beyond.assign(recordsEnd, beyondEnd);
    results.top.assign(beyondEnd, fitted.end());
  } catch (const FollowupError& error) {
    throw RunError(error.what());
  }
  return results;
}

}  // namespace pairscreen
