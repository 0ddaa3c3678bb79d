#pragma once
// The fast screener over a subset store: tiles in plan positions and results in data-set
// indices outside, the held SNPs' local indices inside. Whatever the screener finds is
// the same as over a whole store: the held SNPs keep the plan's order, every SNP a tile
// touches is held, and each pair is kept as the data set orders it.

#include <functional>
#include <memory>
#include <vector>

#include "screen/fast/fast_screener.h"
#include "screen/pair_scan.h"
#include "screen/pair_screener.h"
#include "screen/top_collector.h"
#include "store/subset_store.h"

namespace pairscreen {

// The SNPs a store holds: the local index of a data-set one (-1: not held), the data-set
// index of a local one, and how many.
struct HeldSnps {
  std::function<std::int32_t(std::int32_t)> local;
  std::function<std::int32_t(std::int32_t)> global;
  std::int32_t count = 0;
};

class SubsetScreener final : public PairScreener {
 public:
  // `inputs` in data-set indices; `scan` maps the plan's positions to them.
  SubsetScreener(const SubsetStore& store, const ScreenInputs& inputs, const PairScan& scan);
  // The same over any store of held SNPs, whose screener `inner` makes from the held
  // SNPs' inputs in local indices.
  using InnerScreener = std::function<std::unique_ptr<PairScreener>(const ScreenInputs& local)>;
  SubsetScreener(HeldSnps snps, const ScreenInputs& inputs, const PairScan& scan, const InnerScreener& inner);
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  std::int32_t LocalOfPosition(std::int32_t position) const { return held_.local(scan_.SnpAt(position)); }

  HeldSnps held_;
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
  std::unique_ptr<PairScreener> inner_;
};

}  // namespace pairscreen
