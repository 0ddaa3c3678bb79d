/*
 * Runs a screener over a store that holds only some of the data set's SNPs, translating indices on
 * the way in and out. The constructor copies the held SNPs' inputs into arrays in local order and
 * builds the inner screener on them. Screen turns a tile's plan positions into local indices, lets
 * the inner screener fill the result, then rewrites its pairs in data-set indices before the
 * caller's top list sees them.
 */
#include "screen/fast/subset_screener.h"

#include <utility>

#include "core/internal_error.h"

namespace pairscreen {

// The lookups capture the store by reference and are kept in held_, so the store must outlive this
// screener, as must the scan.
SubsetScreener::SubsetScreener(const SubsetStore& store, const ScreenInputs& inputs, const PairScan& scan)
    : SubsetScreener(HeldSnps{[&store](std::int32_t s) { return store.Local(s); },
                              [&store](std::int32_t l) { return store.Global(l); }, store.heldCount()},
                     inputs, scan, [&store](const ScreenInputs& local) {
                       return std::make_unique<FastScreener>(store.held().arena(), local);
                     }) {}

SubsetScreener::SubsetScreener(HeldSnps snps, const ScreenInputs& inputs, const PairScan& scan,
                               const InnerScreener& inner)
    : held_(std::move(snps)), scan_(scan), top_(inputs.top) {
  const std::int32_t held = held_.count;
  counts_.resize(static_cast<std::size_t>(held) * kGenotypeCountsSize);
  marginal_.resize(static_cast<std::size_t>(held));
  keys_.resize(static_cast<std::size_t>(held));
  // Without a gap, chromosome and position are not read here, so the inputs need not carry them.
  const bool gap = inputs.gapBp > 0;
  if (gap) {
    chromosome_.resize(static_cast<std::size_t>(held));
    position_.resize(static_cast<std::size_t>(held));
  }
  for (std::int32_t l = 0; l < held; ++l) {
    const std::int32_t s = held_.global(l);
    keys_[l] = s;
    if (gap) {
      chromosome_[l] = inputs.chromosome[s];
      position_[l] = inputs.position[s];
    }
    for (int c = 0; c < kGenotypeCountsSize; ++c) {
      // Records move whole: if local SNP 2 is data-set SNP 7, the record starting at 7 *
      // kGenotypeCountsSize lands at 2 * kGenotypeCountsSize.
      counts_[static_cast<std::size_t>(l) * kGenotypeCountsSize + c] =
          inputs.genotypeCounts[static_cast<std::int64_t>(s) * kGenotypeCountsSize + c];
    }
    marginal_[l] = inputs.marginal[s];
  }
  // The copy keeps every setting that is not per SNP. The pointers set below lead into this
  // object's vectors, which must not be resized from here on.
  ScreenInputs local = inputs;
  local.p = held;
  local.genotypeCounts = counts_.data();
  local.marginal = marginal_.data();
  local.snpKeys = keys_.data();
  if (gap) {
    local.chromosome = chromosome_.data();
    local.position = position_.data();
  }
  // The inner screener works in local indices, so it gets a list of its own; offers in local
  // indices would name the wrong SNPs in top_.
  if (top_ != nullptr) {
    // With the interaction's list too, so that the inner screen reads its cuts and offers
    // it the pairs ranked by the interaction.
    const TopCollector* interaction = top_->interaction();
    ownTop_ = std::make_unique<TopCollector>(top_->capacity(), false,
                                             interaction != nullptr ? interaction->capacity() : 0);
    local.top = ownTop_.get();
  }
  inner_ = inner(local);
}

void SubsetScreener::Screen(const Tile& tile, TileResult& result) const {
  // Ends are exclusive, so the last position inside is translated and 1 added: if positions 10 to
  // 13 are local 4 to 7, rows 10..14 become 4..8. The end position itself may lie past the plan or
  // not be held. The tile must not be empty.
  const Tile local{tile.band, LocalOfPosition(tile.firstRow), LocalOfPosition(tile.endRow - 1) + 1,
                   LocalOfPosition(tile.firstColumn), LocalOfPosition(tile.endColumn - 1) + 1};
  // A last SNP that is not held gives -1 + 1 = 0, hence <= 0 for the ends and < 0 for the starts.
  if (local.firstRow < 0 || local.endRow <= 0 || local.firstColumn < 0 || local.endColumn <= 0) {
    throw InternalError("a tile touches SNPs the subset store does not hold");
  }
  inner_->Screen(local, result);
  // Every entry is translated in place, so the result must arrive without pairs of an earlier
  // tile, which would be translated twice.
  for (PairRecord& r : result.records) {
    r.snpA = held_.global(r.snpA);
    r.snpB = held_.global(r.snpB);
  }
  for (TopPairs::Entry& e : result.topCandidates) {
    e.snpA = held_.global(e.snpA);
    e.snpB = held_.global(e.snpB);
  }
  for (TablePair& pair : result.followUps) {
    pair.snpA = held_.global(pair.snpA);
    pair.snpB = held_.global(pair.snpB);
  }
  if (top_ != nullptr) top_->Offer(result.topCandidates);
}

}  // namespace pairscreen
