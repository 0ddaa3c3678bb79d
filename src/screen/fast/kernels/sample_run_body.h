#pragma once
// The one body of the sample test of a run (kernel_entries.h, SampleRunFunction): eight
// partners a step, built for the instruction set of the including translation unit.
// Static and free of standard library calls, like the filter body, so that no copy built
// for one instruction set can stand in for another's.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"

#if defined(__AVX2__) || defined(__AVX512F__)
#include "screen/fast/kernels/simd_intrinsics.h"
#endif

namespace pairscreen::kernels::sample_body {

using V8u = std::uint64_t __attribute__((vector_size(64)));

// Bit l set when lane l of x < y, as unsigned numbers.
[[gnu::always_inline]] static inline unsigned BelowMask(V8u x, V8u y) {
#if defined(__AVX512F__)
  return _mm512_cmplt_epu64_mask(reinterpret_cast<__m512i>(x), reinterpret_cast<__m512i>(y));
#elif defined(__AVX2__)
  // AVX2 compares signed numbers only: flipping both sign bits keeps the order.
  const __m256i flip = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{1} << 63));
  const __m256i* xs = reinterpret_cast<const __m256i*>(&x);
  const __m256i* ys = reinterpret_cast<const __m256i*>(&y);
  unsigned mask = 0;
  for (int h = 0; h < 2; ++h) {
    const __m256i below = _mm256_cmpgt_epi64(_mm256_xor_si256(ys[h], flip), _mm256_xor_si256(xs[h], flip));
    mask |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(below))) << (4 * h);
  }
  return mask;
#else
  unsigned mask = 0;
  for (int l = 0; l < 8; ++l) mask |= static_cast<unsigned>(x[l] < y[l]) << l;
  return mask;
#endif
}

[[gnu::always_inline]] static inline std::uint64_t SampleRunBody(const std::uint64_t* partnerKeys,
                                                                 std::int32_t partners, std::uint64_t rowKey,
                                                                 std::uint64_t below) {
  std::uint64_t sampled = 0;
  for (std::int32_t base = 0; base < partners; base += 8) {
    V8u keys;
    __builtin_memcpy(&keys, partnerKeys + base, sizeof keys);
    // The sums wrap modulo 2^64, as InSample's do.
    sampled |= static_cast<std::uint64_t>(BelowMask(keys + rowKey, below - V8u{})) << base;
  }
  return partners >= 64 ? sampled : sampled & ((std::uint64_t{1} << partners) - 1);
}

}  // namespace pairscreen::kernels::sample_body
