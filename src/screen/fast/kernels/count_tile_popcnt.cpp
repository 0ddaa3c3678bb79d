// The scalar kernel: one POPCNT instruction per 64-bit word. Built with -mpopcnt.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"

namespace pairscreen::kernels {
namespace {

struct PopcntIsa {
  using Vec = std::uint64_t;
  using Partial = std::uint64_t;
  using Total = std::uint64_t;
  static constexpr int kWords = 1;
  static constexpr int kChunkVectors = 0;
  // Two partners per load of a measured best of one, two and four.
  static constexpr int kPartners = 2;

  static Vec Load(const std::uint64_t* p) { return *p; }
  static Vec And(Vec x, Vec y) { return x & y; }
  static Partial ZeroPartial() { return 0; }
  static Total ZeroTotal() { return 0; }
  static Partial PopAdd(Partial acc, Vec x) {
    return acc + static_cast<std::uint64_t>(__builtin_popcountll(x));
  }
  static Total Widen(Total total, Partial partial) { return total + partial; }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::int32_t>(cells[c]);
  }
};

}  // namespace

// Counts a tile with scalar POPCNT.
void CountTilePopcnt(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile<PopcntIsa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTilePopcnt3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<PopcntIsa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
