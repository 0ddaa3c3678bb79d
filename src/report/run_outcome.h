#pragma once
// What a complete run found, as the writers beyond the specified files take it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/genotype_types.h"
#include "core/top_pairs.h"
#include "exec/screened_tile.h"
#include "formats/dataset.h"
#include "report/console_log.h"
#include "screen/association_list.h"
#include "screen/marginal_association.h"
#include "screen/pair_scan.h"
#include "screen/pair_screener.h"

namespace pairscreen {

// What a process that screens a part of the plan keeps for its shard file.
struct ShareOutcome {
  std::string fingerprint;               // of the run (run_fingerprint.h)
  std::vector<ScreenedTile> tiles;       // the part's tiles, in plan order
  std::int64_t tilesRestored = 0;        // of them, from the checkpoint
  std::int64_t tilesOfPart = 0;          // the tiles of this process's part of the plan
  std::vector<ConsoleLine> readingLines;  // as the console showed them
};

// What a complete run found, for writers beyond the specified files.
struct RunOutcome {
  Dataset dataset;
  SnpResults snps;
  std::unique_ptr<AssociationList> records;
  std::int64_t pairsTested = 0;
  // The interaction test's columns are written.
  bool interaction = false;
  std::int32_t screeningSeconds = 0;
  std::vector<std::array<std::int32_t, kPairTableSize>> recordTables;  // when kept
  std::vector<TopPairs::Entry> top;                                   // first-ranked first
  // By the interaction's p-value, first-ranked first: the --top-interaction list, and with
  // the report page's sample as many more as the page's QQ plot takes.
  std::vector<TopPairs::Entry> topInteraction;
  // Full-test log p of the deterministic sample of tested pairs, and the fraction sampled;
  // with the interaction test, its log p of the same pairs.
  std::vector<double> sampledLogPFull;
  std::vector<double> sampledLogPInteraction;
  double sampleFraction = 0.0;
  // Pairs kept for the follow-up beyond the records, in pair order.
  std::vector<TablePair> followUps;
  ShareOutcome share;
  // The pairs scanned, when not every pair without a gap: the scan and its pairs before
  // the gate (-1: every pair, no gap).
  PairScan scan;
  std::int64_t scanPairs = -1;
};

}  // namespace pairscreen
