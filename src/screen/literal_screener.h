#pragma once
// The literal screener: one pair at a time, its PairTable counted from the literal planes
// and its statistics computed for every pair that passes the gate.

#include "screen/pair_screener.h"
#include "store/genotype_planes.h"

namespace pairscreen {

class LiteralScreener final : public PairScreener {
 public:
  LiteralScreener(const GenotypePlanes& planes, const ScreenInputs& inputs)
      : planes_(planes), in_(inputs) {}
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  const GenotypePlanes& planes_;
  ScreenInputs in_;
};

}  // namespace pairscreen
