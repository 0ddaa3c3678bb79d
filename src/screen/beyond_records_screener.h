#pragma once
// The follow-up threshold of a screen conditional on strata. That screen records by
// p-value, so the pairs a follow-up threshold P wants beyond the records are the pairs a
// screen at the looser of P and the record threshold would record, less those the real
// rule records: this screener wraps a stratified screener that records at the looser
// level and moves every record the real rule does not want to the tile's follow-ups, in
// pair order, its table the pair's table summed over the strata.

#include <memory>

#include "screen/pair_screener.h"
#include "screen/record_rule.h"

namespace pairscreen {

class GenotypeStore;

class BeyondRecordsScreener final : public PairScreener {
 public:
  // looser: records at the p-value level max(rule.pThreshold, followUpP) and otherwise by
  // `rule`; rule: the run's resolved rule; tables: the store the records' SNPs index.
  BeyondRecordsScreener(std::unique_ptr<PairScreener> looser, const RecordRule& rule, const GenotypeStore& tables);
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  bool Recorded(const PairRecord& record, std::int32_t* tables) const;

  std::unique_ptr<PairScreener> looser_;
  RecordRule rule_;
  const GenotypeStore& tables_;
};

// The rule the wrapped screener records by: the rule at the looser of its p-value level
// and followUpP.
RecordRule LooserRule(const RecordRule& rule, double followUpP);

}  // namespace pairscreen
