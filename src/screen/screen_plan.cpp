/*
 * Cuts the pairs of a scan into numbered tiles and finds a tile again from its number. The
 * constructors set the position count, row count and first column, which MakeBands needs to build
 * running tile totals per band of rows. TileAt searches those totals for the band, and TileOfBand
 * counts blocks from the same FirstColumnBlock, so numbering and bounds agree.
 */
#include "screen/screen_plan.h"

#include <algorithm>

namespace pairscreen {
std::int32_t ScreenPlan::FirstColumnBlock(std::int32_t firstRow) const {
  return std::max(firstRow + 1, firstColumn_) / kTileColumns;
}

// Rows 0 .. p-2 have partners; the last SNP is nobody's first.
ScreenPlan::ScreenPlan(std::int32_t p) : p_(p), rows_(p > 1 ? p - 1 : 0), firstColumn_(0) { MakeBands(); }

ScreenPlan::ScreenPlan(const PairScan& scan, std::int32_t p)
    : p_(scan.size(p)), rows_(scan.rows), firstColumn_(scan.firstColumn) {
  if (!scan.everySnp()) {
    // SNPs outside the scan keep -1; an empty map tells RowOfPair that positions are data-set
    // indices.
    positionOf_.assign(static_cast<std::size_t>(p), -1);
    for (std::int32_t position = 0; position < p_; ++position) positionOf_[scan.order[position]] = position;
  }
  MakeBands();
}

void ScreenPlan::MakeBands() {
  const std::int64_t rows = rows_;
  const std::int32_t bands = static_cast<std::int32_t>((rows + kBandRows - 1) / kBandRows);
  const std::int32_t lastColumnBlock = p_ > 1 ? (p_ - 1) / kTileColumns : 0;
  bandFirstTile_.reserve(static_cast<std::size_t>(bands) + 1);
  std::int64_t tiles = 0;
  for (std::int32_t band = 0; band < bands; ++band) {
    bandFirstTile_.push_back(tiles);
    // With 1000 positions and firstColumn_ 0, the last block is 3: band 0 starts at block 0 and
    // has 4 tiles, band 4 (first partner 257) starts at block 1 and has 3.
    tiles += lastColumnBlock - FirstColumnBlock(band * kBandRows) + 1;
  }
  bandFirstTile_.push_back(tiles);
}

std::int32_t ScreenPlan::BandEndRow(std::int32_t band) const {
  return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(band + 1) * kBandRows, rows_));
}

Tile ScreenPlan::TileOfBand(std::int32_t band, std::int32_t t) const {
  const std::int32_t firstRow = BandFirstRow(band);
  const std::int64_t block = FirstColumnBlock(firstRow) + t;
  const std::int32_t firstColumn = static_cast<std::int32_t>(std::max<std::int64_t>({firstRow + 1, firstColumn_, block * kTileColumns}));
  const std::int32_t endColumn = static_cast<std::int32_t>(std::min<std::int64_t>((block + 1) * kTileColumns, p_));
  return Tile{band, firstRow, BandEndRow(band), firstColumn, endColumn};
}

Tile ScreenPlan::TileAt(std::int64_t index) const {
  // The closing total is left out of the search. If the totals begin 0, 4, 8, 12, 16, 19, index 17
  // stops at 19, which gives band 4 and its tile 1.
  const auto after = std::upper_bound(bandFirstTile_.begin(), bandFirstTile_.end() - 1, index);
  const std::int32_t band = static_cast<std::int32_t>(after - bandFirstTile_.begin()) - 1;
  return TileOfBand(band, static_cast<std::int32_t>(index - bandFirstTile_[band]));
}

std::int64_t ScreenPlan::PairsIn(const Tile& tile) {
  std::int64_t pairs = 0;
  for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
    // Row 255 in a tile ending at column 256 has its first partner at 256, so it adds 0.
    pairs += std::max<std::int64_t>(0, tile.endColumn - std::max(tile.firstColumn, a + 1));
  }
  return pairs;
}

}  // namespace pairscreen

namespace pairscreen {

std::int64_t ScreenPlan::pairs() const {
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < tileCount(); ++i) total += PairsIn(TileAt(i));
  return total;
}

}  // namespace pairscreen
