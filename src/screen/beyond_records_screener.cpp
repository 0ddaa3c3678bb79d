/*
 * Splits the records of a screen at a looser p-value level into those the real rule keeps and
 * those that become follow-ups. Screen runs the wrapped screener, then Recorded counts each pair's
 * tables again and applies the real rule. The records and their row ends are rebuilt together,
 * since the ends are positions in the record list.
 */
#include "screen/beyond_records_screener.h"

#include <algorithm>
#include <vector>

#include "core/stratified_statistics.h"
#include "store/genotype_store.h"

namespace pairscreen {

RecordRule LooserRule(const RecordRule& rule, double followUpP) {
  RecordRule looser = rule;
  // The larger p-value is the looser level: 1e-6 and 1e-4 give 1e-4. A not-a-number followUpP
  // fails the comparison inside max, which then returns its first argument, the rule's own level.
  looser.pThreshold = std::max(rule.pThreshold, followUpP);
  return looser;
}

BeyondRecordsScreener::BeyondRecordsScreener(std::unique_ptr<PairScreener> looser, const RecordRule& rule,
                                             const GenotypeStore& tables)
    : looser_(std::move(looser)), rule_(rule), tables_(tables) {}

// The stratified screener's decision at the real rule, from the pair's tables counted again.
bool BeyondRecordsScreener::Recorded(const PairRecord& record, std::int32_t* tables) const {
  // The counts stay in the caller's buffer, where Screen sums them when the answer is false.
  const int strata = tables_.tableStrata();
  tables_.CountPairTable(record.snpA, record.snpB, tables);
  if (MeetsPValue(record.statistics, StratifiedPairDegrees(tables, strata), rule_.pThreshold)) return true;
  return rule_.testsInteraction() && rule_.MeetsInteractionTest(StratifiedInteraction(tables, strata));
}

void BeyondRecordsScreener::Screen(const Tile& tile, TileResult& result) const {
  looser_->Screen(tile, result);
  if (result.records.empty()) return;
  const int strata = tables_.tableStrata();
  std::vector<std::int32_t> tables(static_cast<std::size_t>(kPairTableSize) * static_cast<std::size_t>(strata));
  std::vector<PairRecord> kept;
  std::vector<std::uint32_t> rowEnd;
  std::size_t r = 0;
  // Row by row, so that each row's end moves with the records it keeps.
  for (const std::uint32_t end : result.rowEnd) {
    for (; r < end; ++r) {
      const PairRecord& record = result.records[r];
      if (Recorded(record, tables.data())) {
        kept.push_back(record);
        continue;
      }
      // The empty braces zero the table, which the loops below add each stratum's counts to.
      TablePair pair{record.snpA, record.snpB, record.statistics, {}};
      for (int k = 0; k < strata; ++k) {
        for (int c = 0; c < kPairTableSize; ++c) pair.table[c] += tables[static_cast<std::size_t>(kPairTableSize * k + c)];
      }
      result.followUps.push_back(pair);
    }
    // With row ends 2 and 5 and records 1 and 3 moved out, the new ends are 1 and 3. A row that
    // keeps nothing repeats the previous end.
    rowEnd.push_back(static_cast<std::uint32_t>(kept.size()));
  }
  // Replaced only now, because the loop reads the old records and row ends throughout.
  result.records = std::move(kept);
  result.rowEnd = std::move(rowEnd);
}

}  // namespace pairscreen
