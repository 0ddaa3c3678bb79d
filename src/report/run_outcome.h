#pragma once
// What a complete run found, as the writers beyond the specified files take it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/genotype_types.h"
#include "core/top_pairs.h"
#include "formats/dataset.h"
#include "report/result_files.h"
#include "screen/association_list.h"
#include "screen/marginal_association.h"
#include "screen/pair_screener.h"
#include "store/genotype_store.h"

namespace pairscreen {

// What a complete run found, for writers beyond the specified files.
struct RunOutcome {
  Dataset dataset;
  SnpResults snps;
  std::unique_ptr<AssociationList> records;
  std::int64_t pairsTested = 0;
  std::int32_t screeningSeconds = 0;
  std::vector<std::array<std::int32_t, kPairTableSize>> recordTables;  // when kept
  std::vector<TopPairs::Entry> top;                                   // first-ranked first
  // Full-test log p of the deterministic sample of tested pairs, and the fraction sampled.
  std::vector<double> sampledLogPFull;
  double sampleFraction = 0.0;
  // Pairs kept for the follow-up beyond the records, in pair order.
  std::vector<TablePair> followUps;
  // The filled store, when the run was asked to keep it (for a follow-up of the hits).
  std::unique_ptr<GenotypeStore> store;
  // The specified files, written but not yet renamed into place, when the run was asked
  // to leave that to its caller.
  std::unique_ptr<ResultFiles> pendingResults;
};

}  // namespace pairscreen
