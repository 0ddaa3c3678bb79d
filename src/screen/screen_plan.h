#pragma once
// The plan of the pair triangle: fixed tiles that depend on the number of SNPs only, never
// on how many threads, shards or ranks screen them. A tile is a band of first SNPs by a
// range of second SNPs; the column ranges are cut at fixed multiples of the tile width,
// so that a block of bands by a block of columns touches few SNPs.

#include <cstdint>
#include <vector>

#include "screen/pair_scan.h"

namespace pairscreen {

// Pairs (a, b) with a in [firstRow, endRow) and b in [max(firstColumn, a + 1), endColumn).
struct Tile {
  std::int32_t band;
  std::int32_t firstRow;
  std::int32_t endRow;
  std::int32_t firstColumn;
  std::int32_t endColumn;
};

class ScreenPlan {
 public:
  static constexpr std::int32_t kBandRows = 64;
  static constexpr std::int32_t kTileColumns = 256;

  // Every pair of p SNPs.
  explicit ScreenPlan(std::int32_t p);
  // The pairs of a scan of a data set of p SNPs, over its positions.
  ScreenPlan(const PairScan& scan, std::int32_t p);

  // Positions of the plan (SNPs when it scans every pair).
  std::int32_t p() const { return p_; }
  std::int32_t bandCount() const { return static_cast<std::int32_t>(bandFirstTile_.size()) - 1; }
  std::int64_t tileCount() const { return bandFirstTile_.back(); }
  std::int64_t FirstTileOfBand(std::int32_t band) const { return bandFirstTile_[band]; }
  std::int32_t TilesInBand(std::int32_t band) const {
    return static_cast<std::int32_t>(bandFirstTile_[band + 1] - bandFirstTile_[band]);
  }
  std::int32_t BandFirstRow(std::int32_t band) const { return band * kBandRows; }
  std::int32_t BandEndRow(std::int32_t band) const;
  // Tiles in plan order: band by band, columns ascending (which is pair order).
  Tile TileAt(std::int64_t index) const;
  Tile TileOfBand(std::int32_t band, std::int32_t t) const;
  // Pairs of the tile (before any gate).
  static std::int64_t PairsIn(const Tile& tile);
  // Pairs of every tile (before any gate).
  std::int64_t pairs() const;
  // The row of the plan a pair of data-set indices was screened in.
  std::int32_t RowOfPair(std::int32_t snpA, std::int32_t snpB) const {
    if (positionOf_.empty()) return snpA;
    const std::int32_t x = positionOf_[snpA], y = positionOf_[snpB];
    return x < y ? x : y;
  }

 private:
  void MakeBands();
  std::int32_t FirstColumnBlock(std::int32_t firstRow) const;

  std::int32_t p_;
  std::int32_t rows_;         // rows [0, rows_) have partners
  std::int32_t firstColumn_;  // no partner before this position
  std::vector<std::int32_t> positionOf_;  // by data-set index, when positions are not indices
  std::vector<std::int64_t> bandFirstTile_;  // bandCount + 1 entries
};

}  // namespace pairscreen
