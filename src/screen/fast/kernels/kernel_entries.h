#pragma once
// Entry points of the per-instruction-set counting kernels. They take raw pointers and
// sizes rather than a PlaneArena so that no inline function of a shared header is ever
// emitted from a translation unit built with extra instruction-set flags: the linker keeps
// one copy of such a function, and an AVX-512 copy would break the program on older CPUs.

#include <cstdint>

namespace pairscreen::kernels {

// Where one tile's planes live: a's block, the first partner's block, and the arena layout.
struct TileGeometry {
  const std::uint64_t* aBlock;
  const std::uint64_t* firstPartnerBlock;
  std::int64_t strideWords;   // distance between consecutive SNP blocks
  std::int64_t caseWords;     // padded words of one case plane (multiple of 8)
  std::int64_t controlWords;  // padded words of one control plane (multiple of 8)
};

// Writes the eight counted cells of each of `partners` consecutive partners to counts.
using RawTileFunction = void (*)(const TileGeometry& geometry, std::int32_t partners,
                                 std::int32_t* counts);

// Three planes per group (missing calls): 24 counts per partner, see CountTile3.
void CountTileGeneric3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTilePopcnt3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx23(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512Bw3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512VpopcntZmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512VpopcntYmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);

void CountTileGeneric(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTilePopcnt(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx2(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512Bw(const TileGeometry& geometry, std::int32_t partners,
                       std::int32_t* counts);
void CountTileAvx512VpopcntZmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts);
void CountTileAvx512VpopcntYmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts);

}  // namespace pairscreen::kernels
