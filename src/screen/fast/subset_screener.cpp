#include "screen/fast/subset_screener.h"

#include "core/internal_error.h"

namespace pairscreen {

SubsetScreener::SubsetScreener(const SubsetStore& store, const ScreenInputs& inputs, const PairScan& scan)
    : store_(store), scan_(scan), top_(inputs.top) {
  const std::int32_t held = store.heldCount();
  counts_.resize(static_cast<std::size_t>(held) * kGenotypeCountsSize);
  marginal_.resize(static_cast<std::size_t>(held));
  keys_.resize(static_cast<std::size_t>(held));
  const bool gap = inputs.gapBp > 0;
  if (gap) {
    chromosome_.resize(static_cast<std::size_t>(held));
    position_.resize(static_cast<std::size_t>(held));
  }
  for (std::int32_t l = 0; l < held; ++l) {
    const std::int32_t s = store.Global(l);
    keys_[l] = s;
    if (gap) {
      chromosome_[l] = inputs.chromosome[s];
      position_[l] = inputs.position[s];
    }
    for (int c = 0; c < kGenotypeCountsSize; ++c) {
      counts_[static_cast<std::size_t>(l) * kGenotypeCountsSize + c] =
          inputs.genotypeCounts[static_cast<std::int64_t>(s) * kGenotypeCountsSize + c];
    }
    marginal_[l] = inputs.marginal[s];
  }
  ScreenInputs local = inputs;
  local.p = held;
  local.genotypeCounts = counts_.data();
  local.marginal = marginal_.data();
  local.snpKeys = keys_.data();
  if (gap) {
    local.chromosome = chromosome_.data();
    local.position = position_.data();
  }
  if (top_ != nullptr) {
    // With the interaction's list too, so that the inner screen reads its cuts and offers
    // it the pairs ranked by the interaction.
    const TopCollector* interaction = top_->interaction();
    ownTop_ = std::make_unique<TopCollector>(top_->capacity(), false,
                                             interaction != nullptr ? interaction->capacity() : 0);
    local.top = ownTop_.get();
  }
  inner_ = std::make_unique<FastScreener>(store.held().arena(), local);
}

void SubsetScreener::Screen(const Tile& tile, TileResult& result) const {
  const Tile local{tile.band, LocalOfPosition(tile.firstRow), LocalOfPosition(tile.endRow - 1) + 1,
                   LocalOfPosition(tile.firstColumn), LocalOfPosition(tile.endColumn - 1) + 1};
  if (local.firstRow < 0 || local.endRow <= 0 || local.firstColumn < 0 || local.endColumn <= 0) {
    throw InternalError("a tile touches SNPs the subset store does not hold");
  }
  inner_->Screen(local, result);
  for (PairRecord& r : result.records) {
    r.snpA = store_.Global(r.snpA);
    r.snpB = store_.Global(r.snpB);
  }
  for (TopPairs::Entry& e : result.topCandidates) {
    e.snpA = store_.Global(e.snpA);
    e.snpB = store_.Global(e.snpB);
  }
  for (TablePair& pair : result.followUps) {
    pair.snpA = store_.Global(pair.snpA);
    pair.snpB = store_.Global(pair.snpB);
  }
  if (top_ != nullptr) top_->Offer(result.topCandidates);
}

}  // namespace pairscreen
