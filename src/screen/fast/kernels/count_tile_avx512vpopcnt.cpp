// The AVX-512 VPOPCNTDQ kernel on 512-bit vectors: one vpopcntq per 8 words, summed in
// 64-bit lanes. Built with -mavx512f -mavx512bw -mavx512vpopcntdq.

#include <cstdint>

#include "screen/fast/kernels/horizontal_sums.h"
#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"
#include "screen/fast/kernels/simd_intrinsics.h"

namespace pairscreen::kernels {
namespace {

struct Avx512VpopcntZmmIsa {
  using Vec = __m512i;
  using Partial = __m512i;  // 8 lanes of 64 bits: never needs widening
  using Total = __m512i;
  static constexpr int kWords = 8;
  static constexpr int kChunkVectors = 0;
  // Four partners per load of a: measured about 10% faster than two, 15% than one.
  static constexpr int kPartners = 4;

  static Vec Load(const std::uint64_t* p) { return _mm512_load_si512(p); }
  static Vec And(Vec x, Vec y) { return _mm512_and_si512(x, y); }
  static Partial ZeroPartial() { return _mm512_setzero_si512(); }
  static Total ZeroTotal() { return _mm512_setzero_si512(); }
  static Partial PopAdd(Partial acc, Vec x) {
    return _mm512_add_epi64(acc, _mm512_popcnt_epi64(x));
  }
  static Total Widen(Total total, Partial partial) { return _mm512_add_epi64(total, partial); }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    StoreLaneSums(cells, out);
  }
};

}  // namespace

// Counts a tile with VPOPCNTQ on zmm registers.
void CountTileAvx512VpopcntZmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts) {
  CountTile<Avx512VpopcntZmmIsa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTileAvx512VpopcntZmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<Avx512VpopcntZmmIsa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
