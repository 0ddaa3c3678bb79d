// The AVX-512 VPOPCNTDQ kernel on 256-bit vectors (AVX-512VL encodings): one vpopcntq
// per 4 words, summed in 64-bit lanes. Built with -mavx512f -mavx512vl -mavx512vpopcntdq.

#include <cstdint>

#include "screen/fast/kernels/horizontal_sums.h"
#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"
#include "screen/fast/kernels/simd_intrinsics.h"

namespace pairscreen::kernels {
namespace {

struct Avx512VpopcntYmmIsa {
  using Vec = __m256i;
  using Partial = __m256i;  // 4 lanes of 64 bits: never needs widening
  using Total = __m256i;
  static constexpr int kWords = 4;
  static constexpr int kChunkVectors = 0;
  // Two partners per load of a measured best of one, two and four.
  static constexpr int kPartners = 2;

  static Vec Load(const std::uint64_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vec And(Vec x, Vec y) { return _mm256_and_si256(x, y); }
  static Partial ZeroPartial() { return _mm256_setzero_si256(); }
  static Total ZeroTotal() { return _mm256_setzero_si256(); }
  static Partial PopAdd(Partial acc, Vec x) {
    return _mm256_add_epi64(acc, _mm256_popcnt_epi64(x));
  }
  static Total Widen(Total total, Partial partial) { return _mm256_add_epi64(total, partial); }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    StoreLaneSums(cells, out);
  }
};

}  // namespace

// Counts a tile with VPOPCNTQ on ymm registers.
void CountTileAvx512VpopcntYmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts) {
  CountTile<Avx512VpopcntYmmIsa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTileAvx512VpopcntYmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<Avx512VpopcntYmmIsa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
