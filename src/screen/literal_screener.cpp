/*
 * Computes the statistics of each pair in a tile that passes the marginal gate and records, row by
 * row, those that meet the rule.
 */
#include "screen/literal_screener.h"

#include <algorithm>

#include "store/count_tables.h"

namespace pairscreen {

void LiteralScreener::Screen(const Tile& tile, TileResult& result) const {
  PairTable pairTable;
  for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
    const std::int32_t* countsA = in_.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * a;
    // Starting past a keeps each pair once: with firstColumn 10, row 12 starts at 13.
    for (std::int32_t b = std::max(tile.firstColumn, a + 1); b < tile.endColumn; ++b) {
      if (!in_.rule.PassesGate(in_.marginal[a], in_.marginal[b])) continue;
      ++result.pairsTested;
      FillPairTable(planes_, planes_.nLongIntcase, planes_.nLongIntctrl, pairTable, a, b, in_.genotypeCounts);
      const PairStatistics statistics = ComputePairStatistics(
          pairTable, countsA, in_.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * b,
          in_.ncase, in_.nctrl, in_.n);
      if (in_.rule.Meets(statistics, pairTable)) result.records.push_back({a, b, statistics});
    }
    // Rows without records get an entry too, since the sink looks rows up by offset: 2, 0 and 1
    // records give 2, 2, 3.
    result.rowEnd.push_back(static_cast<std::uint32_t>(result.records.size()));
  }
}

}  // namespace pairscreen
