// The AVX-512BW kernel: 512-bit vectors, bit counts by nibble lookup (vpshufb on zmm)
// summed in byte lanes and widened with vpsadbw. Built with -mavx512f -mavx512bw -mpopcnt.

#include <cstdint>

#include "screen/fast/kernels/horizontal_sums.h"
#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_kernel_body.h"
#include "screen/fast/kernels/simd_intrinsics.h"

namespace pairscreen::kernels {
namespace {

struct Avx512BwIsa {
  using Vec = __m512i;
  using Partial = __m512i;  // 64 byte lanes of bit counts
  using Total = __m512i;    // 8 lanes of 64 bits
  static constexpr int kWords = 8;
  // A byte lane gains at most 8 per vector: 31 vectors keep it below 256.
  static constexpr int kChunkVectors = 31;
  // Two partners per load of a: with four, the 32 byte and wide accumulators alone
  // would fill the register file.
  static constexpr int kPartners = 2;

  static Vec Load(const std::uint64_t* p) { return _mm512_load_si512(p); }
  static Vec And(Vec x, Vec y) { return _mm512_and_si512(x, y); }
  static Partial ZeroPartial() { return _mm512_setzero_si512(); }
  static Total ZeroTotal() { return _mm512_setzero_si512(); }
  // Each byte's count is the table entry of its low nibble plus that of its high nibble.
  static Partial PopAdd(Partial acc, Vec x) {
    const __m512i table = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
    const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
    const __m512i low = _mm512_and_si512(x, lowNibbles);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(x, 4), lowNibbles);
    const __m512i bytes = _mm512_add_epi8(_mm512_shuffle_epi8(table, low),
                                          _mm512_shuffle_epi8(table, high));
    return _mm512_add_epi8(acc, bytes);
  }
  // vpsadbw against zero sums each run of 8 byte lanes into one 64-bit lane.
  static Total Widen(Total total, Partial partial) {
    return _mm512_add_epi64(total, _mm512_sad_epu8(partial, _mm512_setzero_si512()));
  }
  static void StoreCounts(const Total (&cells)[4], std::int32_t* out) {
    StoreLaneSums(cells, out);
  }
};

}  // namespace

// Counts a tile with AVX-512BW.
void CountTileAvx512Bw(const TileGeometry& geometry, std::int32_t partners,
                       std::int32_t* counts) {
  CountTile<Avx512BwIsa>(geometry, partners, counts);
}

// The same for three planes per group (missing calls).
void CountTileAvx512Bw3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts) {
  CountTile3<Avx512BwIsa>(geometry, partners, counts);
}

}  // namespace pairscreen::kernels
