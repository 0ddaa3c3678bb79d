#pragma once
// A screener takes one tile of the plan and returns the tile's records, in pair order;
// it may be called for different tiles from several threads at once.

#include <cstdint>
#include <vector>

#include "core/statistics.h"
#include "core/top_pairs.h"
#include "screen/record_rule.h"
#include "screen/screen_plan.h"

namespace pairscreen {

struct PairRecord {
  std::int32_t snpA;
  std::int32_t snpB;
  PairStatistics statistics;
};

struct TileResult {
  std::vector<PairRecord> records;
  // End of each row's records: row firstRow + r ends at rowEnd[r].
  std::vector<std::uint32_t> rowEnd;
  // Pairs whose statistics were tested (both SNPs passed the gate).
  std::int64_t pairsTested = 0;
  // Pairs that may rank among the first by full-test p-value, when a top list is kept.
  std::vector<TopPairs::Entry> topCandidates;
};

class PairScreener {
 public:
  virtual ~PairScreener() = default;
  virtual void Screen(const Tile& tile, TileResult& result) const = 0;
};

// What every screener reads: per SNP the GenotypeCounts record and the marginal statistic,
// the group sizes and the rule.
struct ScreenInputs {
  std::int32_t p;
  std::int32_t n;
  std::int32_t ncase;
  std::int32_t nctrl;
  const std::int32_t* genotypeCounts;
  const double* marginal;
  RecordRule rule;
  // When not null, screeners offer the pairs that may rank first here.
  class TopCollector* top = nullptr;
};

}  // namespace pairscreen
