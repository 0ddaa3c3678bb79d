// The portable kernel: plain 64-bit words and a SWAR bit count, built without extra
// instruction-set flags, so that some kernel is always available.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"

namespace pairscreen::kernels {
namespace {

struct GenericIsa {
  using Vec = std::uint64_t;
  using Partial = std::uint64_t;
  using Total = std::uint64_t;
  static constexpr int kWords = 1;
  static constexpr int kChunkVectors = 0;
  // The SWAR count, not the loads, bounds this kernel: one partner at a time.
  static constexpr int kPartners = 1;

  static Vec Load(const std::uint64_t* p) { return *p; }
  static Vec And(Vec x, Vec y) { return x & y; }
  static Partial ZeroPartial() { return 0; }
  static Total ZeroTotal() { return 0; }
  // Bit count by pairwise sums within the word; no table, no special instruction.
  static Partial PopAdd(Partial acc, Vec x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return acc + ((x * 0x0101010101010101ULL) >> 56);
  }
  static Total Widen(Total total, Partial partial) { return total + partial; }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::int32_t>(cells[c]);
  }
};

}  // namespace

// Counts a tile with the portable kernel.
void CountTileGeneric(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile<GenericIsa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTileGeneric3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<GenericIsa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
