#pragma once
// The literal genotype store: one zero-filled bit plane per (SNP, genotype, group).

#include <cstdint>
#include <vector>

#include "core/genotype_types.h"

namespace pairscreen {

// One plane per SNP, genotype and group; plane(s, g, k) stands at PlaneIndex(s, g, k).
// Case planes hold nLongIntcase words, control planes nLongIntctrl words.
struct GenotypePlanes {
  std::int32_t p = 0;
  std::int32_t nLongIntcase = 0;
  std::int32_t nLongIntctrl = 0;
  std::vector<Word*> plane;  // 6 x p planes, each a zero-filled block of its own
};

constexpr std::int64_t PlaneIndex(std::int64_t s, std::int64_t g, std::int64_t k) {
  return 2 * (3 * s + g) + k;
}

// Creates 6 x p zero-filled planes; throws std::bad_alloc when storage runs out.
void CreateGenotypePlanes(GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                          std::int32_t nLongIntctrl);
void ReleaseGenotypePlanes(GenotypePlanes& planes);

// Sets the bit of sample i of group k in plane(s, g, k). The loader guarantees the ranges.
inline void SetGenotypeBit(GenotypePlanes& planes, std::int32_t s, std::int32_t g,
                           std::int32_t k, std::int32_t i) {
  planes.plane[PlaneIndex(s, g, k)][i / 64] |= Word{1} << (i % 64);
}

inline const Word* GetPlane(const GenotypePlanes& planes, std::int32_t s, std::int32_t g,
                            std::int32_t k) {
  return planes.plane[PlaneIndex(s, g, k)];
}

inline std::int32_t PlaneWords(const GenotypePlanes& planes, std::int32_t k) {
  return k == kCaseGroup ? planes.nLongIntcase : planes.nLongIntctrl;
}

}  // namespace pairscreen
