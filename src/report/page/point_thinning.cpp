/*
 * Maps a position to its grid cell and lets the first insertion of the cell's key win.
 */
#include "report/page/point_thinning.h"

#include <cmath>

namespace pairscreen {

bool PixelCells::Claim(double x, double y) {
  const auto column = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(x / cellSize_)));
  const auto row = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(y / cellSize_)));
  // Both halves are unsigned 32-bit, so a negative row cannot spill into the column's bits.
  return taken_.insert((static_cast<std::uint64_t>(column) << 32) | row).second;
}

}  // namespace pairscreen
