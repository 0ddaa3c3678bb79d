#pragma once
// Fewer points where they crowd: in the dense bulk of a plot many points cover the same
// pixels, and drawing one of them per small cell looks the same at a fraction of the size.

#include <cstdint>
#include <unordered_set>

namespace pairscreen {

// Remembers which cells of `cellSize` pixels already hold a point.
class PixelCells {
 public:
  explicit PixelCells(double cellSize) : cellSize_(cellSize) {}

  // True for the first point in its cell (draw it), false for later ones.
  bool Claim(double x, double y);

 private:
  double cellSize_;
  std::unordered_set<std::uint64_t> taken_;
};

}  // namespace pairscreen
