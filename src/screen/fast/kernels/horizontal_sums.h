#pragma once
// Horizontal sums of four vectors of 64-bit lanes at once, written as four 32-bit counts.
// Summing the four together (transpose while adding) costs about half of reducing each
// vector on its own, which matters when planes are only a few vectors long.
// The functions are static: each kernel translation unit keeps its own copy, built for
// its own instruction set, which the linker must never merge with another.

#include <cstdint>

#include "screen/fast/kernels/simd_intrinsics.h"

namespace pairscreen::kernels {

#if defined(__AVX2__)
// out[c] = sum of the four 64-bit lanes of v[c].
[[gnu::always_inline]] static inline void StoreLaneSums(const __m256i (&v)[4],
                                                        std::int32_t* out) {
  // Per 128-bit half: [v0 pair sum, v1 pair sum] and [v2 pair sum, v3 pair sum].
  const __m256i s01 = _mm256_add_epi64(_mm256_unpacklo_epi64(v[0], v[1]),
                                       _mm256_unpackhi_epi64(v[0], v[1]));
  const __m256i s23 = _mm256_add_epi64(_mm256_unpacklo_epi64(v[2], v[3]),
                                       _mm256_unpackhi_epi64(v[2], v[3]));
  // Adding the low halves to the high halves leaves [v0, v1, v2, v3].
  const __m256i sums = _mm256_add_epi64(_mm256_permute2x128_si256(s01, s23, 0x20),
                                        _mm256_permute2x128_si256(s01, s23, 0x31));
  // The counts fit 32 bits: keep the low half of each lane.
  const __m256i low =
      _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
}
#endif

#if defined(__AVX512F__)
// out[c] = sum of the eight 64-bit lanes of v[c].
[[gnu::always_inline]] static inline void StoreLaneSums(const __m512i (&v)[4],
                                                        std::int32_t* out) {
  // Per 128-bit quarter: [v0 pair sum, v1 pair sum] and [v2 pair sum, v3 pair sum].
  const __m512i s01 = _mm512_add_epi64(_mm512_unpacklo_epi64(v[0], v[1]),
                                       _mm512_unpackhi_epi64(v[0], v[1]));
  const __m512i s23 = _mm512_add_epi64(_mm512_unpacklo_epi64(v[2], v[3]),
                                       _mm512_unpackhi_epi64(v[2], v[3]));
  // Quarters: [v0v1 of 0+1, v0v1 of 2+3, v2v3 of 0+1, v2v3 of 2+3].
  const __m512i q = _mm512_add_epi64(_mm512_shuffle_i64x2(s01, s23, _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm512_shuffle_i64x2(s01, s23, _MM_SHUFFLE(3, 1, 3, 1)));
  // Low quarters: [v0, v1] and [v2, v3] (repeated above).
  const __m512i sums = _mm512_add_epi64(_mm512_shuffle_i64x2(q, q, _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm512_shuffle_i64x2(q, q, _MM_SHUFFLE(3, 1, 3, 1)));
  // The counts fit 32 bits: vpmovqd keeps the low half of each lane.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(_mm512_cvtepi64_epi32(sums)));
}
#endif

}  // namespace pairscreen::kernels
