#pragma once
// The fast screener over a subset store: tiles in plan positions and results in data-set
// indices outside, the held SNPs' local indices inside. Whatever the screener finds is
// the same as over a whole store: the held SNPs keep the plan's order, every SNP a tile
// touches is held, and each pair is kept as the data set orders it.

#include <memory>
#include <vector>

#include "screen/fast/fast_screener.h"
#include "screen/pair_scan.h"
#include "screen/pair_screener.h"
#include "screen/top_collector.h"
#include "store/subset_store.h"

namespace pairscreen {

class SubsetScreener final : public PairScreener {
 public:
  // `inputs` in data-set indices; `scan` maps the plan's positions to them.
  SubsetScreener(const SubsetStore& store, const ScreenInputs& inputs, const PairScan& scan);
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  std::int32_t LocalOfPosition(std::int32_t position) const { return store_.Local(scan_.SnpAt(position)); }

  const SubsetStore& store_;
  const PairScan& scan_;
  std::vector<std::int32_t> counts_;
  std::vector<double> marginal_;
  std::vector<std::int32_t> keys_;
  std::vector<std::int32_t> chromosome_;
  std::vector<std::int64_t> position_;
  TopCollector* top_;
  // The inner screener's own top list: its cut only passes over pairs that the pairs this
  // process has seen already beat, so it never drops a pair the whole list keeps.
  std::unique_ptr<TopCollector> ownTop_;
  std::unique_ptr<FastScreener> inner_;
};

}  // namespace pairscreen
