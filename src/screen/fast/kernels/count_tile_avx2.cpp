// The AVX2 kernel: 256-bit vectors, bit counts by nibble lookup (vpshufb) summed in byte
// lanes and widened with vpsadbw. Built with -mavx2 -mpopcnt.

#include <cstdint>

#include "screen/fast/kernels/horizontal_sums.h"
#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"
#include "screen/fast/kernels/simd_intrinsics.h"

namespace pairscreen::kernels {
namespace {

struct Avx2Isa {
  using Vec = __m256i;
  using Partial = __m256i;  // 32 byte lanes of bit counts
  using Total = __m256i;    // 4 lanes of 64 bits
  static constexpr int kWords = 4;
  // A byte lane gains at most 8 per vector: 31 vectors keep it below 256.
  static constexpr int kChunkVectors = 31;
  // Two partners per load of a measured a few per cent faster than one; four gained
  // nothing more.
  static constexpr int kPartners = 2;

  static Vec Load(const std::uint64_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vec And(Vec x, Vec y) { return _mm256_and_si256(x, y); }
  static Partial ZeroPartial() { return _mm256_setzero_si256(); }
  static Total ZeroTotal() { return _mm256_setzero_si256(); }
  // Each byte's count is the table entry of its low nibble plus that of its high nibble.
  static Partial PopAdd(Partial acc, Vec x) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                           0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(x, lowNibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), lowNibbles);
    const __m256i bytes = _mm256_add_epi8(_mm256_shuffle_epi8(table, low),
                                          _mm256_shuffle_epi8(table, high));
    return _mm256_add_epi8(acc, bytes);
  }
  // vpsadbw against zero sums each run of 8 byte lanes into one 64-bit lane.
  static Total Widen(Total total, Partial partial) {
    return _mm256_add_epi64(total, _mm256_sad_epu8(partial, _mm256_setzero_si256()));
  }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    StoreLaneSums(cells, out);
  }
};

}  // namespace

// Counts a tile with AVX2.
void CountTileAvx2(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile<Avx2Isa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTileAvx23(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<Avx2Isa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
