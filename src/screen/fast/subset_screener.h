#pragma once
// The fast screener over a subset store: tiles and results in data-set indices outside,
// the held SNPs' local indices inside. Whatever the screener finds is the same as over a
// whole store: the held SNPs keep their order, and every SNP a tile touches is held.

#include <memory>
#include <vector>

#include "screen/fast/fast_screener.h"
#include "screen/pair_screener.h"
#include "screen/top_collector.h"
#include "store/subset_store.h"

namespace pairscreen {

class SubsetScreener final : public PairScreener {
 public:
  // `inputs` in data-set indices; a sample of tested pairs (which hashes data-set
  // indices) is not supported.
  SubsetScreener(const SubsetStore& store, const ScreenInputs& inputs);
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  const SubsetStore& store_;
  std::vector<std::int32_t> counts_;
  std::vector<double> marginal_;
  TopCollector* top_;
  // The inner screener's own top list: its cut only passes over pairs that the pairs this
  // process has seen already beat, so it never drops a pair the whole list keeps.
  std::unique_ptr<TopCollector> ownTop_;
  std::unique_ptr<FastScreener> inner_;
};

}  // namespace pairscreen
