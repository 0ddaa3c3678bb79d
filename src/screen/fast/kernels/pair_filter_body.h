#pragma once
// The one body of the pair filter (see screen/fast/pair_filter.cpp for what it decides and
// why that is safe), written with the compiler's generic vector types: eight pairs per
// step, one per lane, so that the instruction set of the including translation unit
// (AVX-512, AVX2 or the baseline) sets the width of the machine code.
//
// Every function here is static: each filter translation unit keeps its own copy, built
// for its own instruction set, which the linker must never merge with another (see
// kernel_entries.h). The body calls no standard library function for the same reason.
// Arithmetic is left as written: the translation units are compiled with
// -ffp-contract=off, and the argument of the filter counts each rounding.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"

#if defined(__AVX2__) || defined(__AVX512F__)
#include "screen/fast/kernels/simd_intrinsics.h"
#endif

namespace pairscreen::kernels::filter_body {

constexpr int kLanes = 8;
using V8i = std::int32_t __attribute__((vector_size(32)));
using V16i = std::int32_t __attribute__((vector_size(64)));
using V8d = double __attribute__((vector_size(64)));
using V16f = float __attribute__((vector_size(64)));
using V8f = float __attribute__((vector_size(32)));
using V8l = std::int64_t __attribute__((vector_size(64)));

// The vector of type V whose lanes are at p.
template <class V, class T>
[[gnu::always_inline]] static inline V Load(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] static inline V8d ToDouble(V8i v) {
#if defined(__AVX512F__)
  // One conversion from a ymm register (GCC splits the generic one into halves).
  return reinterpret_cast<V8d>(_mm512_cvtepi32_pd(reinterpret_cast<__m256i>(v)));
#else
  return __builtin_convertvector(v, V8d);
#endif
}

// 1 / x within a relative 2^-14 (the bound of VRCP14PD; the division is exact to half an
// ulp), for x >= 1.
[[gnu::always_inline]] static inline V8d Reciprocal(V8d x) {
#if defined(__AVX512F__)
  return reinterpret_cast<V8d>(_mm512_rcp14_pd(reinterpret_cast<__m512d>(x)));
#else
  return 1.0 / x;
#endif
}

// 1 / x within a relative 2^-14, for x >= 1.
[[gnu::always_inline]] static inline V16f Reciprocal(V16f x) {
#if defined(__AVX512F__)
  return reinterpret_cast<V16f>(_mm512_rcp14_ps(reinterpret_cast<__m512>(x)));
#else
  return 1.0f / x;
#endif
}

// 1 / x within a relative 2^-14, for x >= 1.
[[gnu::always_inline]] static inline V8f Reciprocal(V8f x) {
#if defined(__AVX2__)
  // VRCPPS is within a relative 1.5 2^-12; one Newton step r (2 - x r) squares that
  // error, to below 2^-22 with its three roundings, for a fraction of a division's time.
  const __m256 v = reinterpret_cast<__m256>(x);
  const __m256 estimate = _mm256_rcp_ps(v);
  return reinterpret_cast<V8f>(
      _mm256_mul_ps(estimate, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(v, estimate))));
#else
  return 1.0f / x;
#endif
}

// max(x, 1), lane by lane.
[[gnu::always_inline]] static inline V8f MaxOne(V8f x) {
  const V8f one = 1.0f - V8f{};
  return x > one ? x : one;
}

// max(x, 1), lane by lane.
[[gnu::always_inline]] static inline V16f MaxOne(V16f x) {
#if defined(__AVX512F__)
  return reinterpret_cast<V16f>(_mm512_max_ps(reinterpret_cast<__m512>(x), _mm512_set1_ps(1.0f)));
#else
  const V16f one = 1.0f - V16f{};
  return x > one ? x : one;
#endif
}

// x y + z: one rounding with AVX-512's fused multiply-add, two without.
[[gnu::always_inline]] static inline V16f MultiplyAdd(V16f x, V16f y, V16f z) {
#if defined(__AVX512F__)
  return reinterpret_cast<V16f>(
      _mm512_fmadd_ps(reinterpret_cast<__m512>(x), reinterpret_cast<__m512>(y), reinterpret_cast<__m512>(z)));
#else
  return x * y + z;
#endif
}

// x y + z, in two roundings (the AVX2 build has no fused multiply-add).
[[gnu::always_inline]] static inline V8f MultiplyAdd(V8f x, V8f y, V8f z) { return x * y + z; }

// Bit l set when lane l of x <= y (false for not-a-number lanes).
[[gnu::always_inline]] static inline unsigned LessOrEqualMask(V8f x, V8f y) {
#if defined(__AVX2__)
  return static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_cmp_ps(reinterpret_cast<__m256>(x), reinterpret_cast<__m256>(y), _CMP_LE_OQ)));
#else
  unsigned mask = 0;
  for (int l = 0; l < kLanes; ++l) mask |= static_cast<unsigned>(x[l] <= y[l]) << l;
  return mask;
#endif
}

// Bit l set when lane l of x <= y (false for not-a-number lanes).
[[gnu::always_inline]] static inline unsigned LessOrEqualMask(V16f x, V16f y) {
#if defined(__AVX512F__)
  return _mm512_cmp_ps_mask(reinterpret_cast<__m512>(x), reinterpret_cast<__m512>(y), _CMP_LE_OQ);
#elif defined(__AVX2__)
  const __m256* xs = reinterpret_cast<const __m256*>(&x);
  const __m256* ys = reinterpret_cast<const __m256*>(&y);
  const unsigned low = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(xs[0], ys[0], _CMP_LE_OQ)));
  const unsigned high = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(xs[1], ys[1], _CMP_LE_OQ)));
  return low | (high << 8);
#else
  unsigned mask = 0;
  for (int l = 0; l < 16; ++l) mask |= static_cast<unsigned>(x[l] <= y[l]) << l;
  return mask;
#endif
}

// Bit l set when lane l of v is negative.
[[gnu::always_inline]] static inline unsigned NegativeMask(V16i v) {
#if defined(__AVX512F__)
  return _mm512_cmplt_epi32_mask(reinterpret_cast<__m512i>(v), _mm512_setzero_si512());
#else
  unsigned mask = 0;
  for (int l = 0; l < 16; ++l) mask |= (static_cast<std::uint32_t>(v[l]) >> 31) << l;
  return mask;
#endif
}

// Bit l set when lane l of x <= y (false for not-a-number lanes).
[[gnu::always_inline]] static inline unsigned LessOrEqualMask(V8d x, V8d y) {
#if defined(__AVX512F__)
  return _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(x), reinterpret_cast<__m512d>(y), _CMP_LE_OQ);
#elif defined(__AVX2__)
  const __m256d* xs = reinterpret_cast<const __m256d*>(&x);
  const __m256d* ys = reinterpret_cast<const __m256d*>(&y);
  const unsigned low = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(xs[0], ys[0], _CMP_LE_OQ)));
  const unsigned high = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(xs[1], ys[1], _CMP_LE_OQ)));
  return low | (high << 4);
#else
  unsigned mask = 0;
  for (int l = 0; l < kLanes; ++l) mask |= static_cast<unsigned>(x[l] <= y[l]) << l;
  return mask;
#endif
}

// Bit l set when lane l of v is negative.
[[gnu::always_inline]] static inline unsigned NegativeMask(V8i v) {
#if defined(__AVX2__)
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(reinterpret_cast<__m256i>(v))));
#else
  unsigned mask = 0;
  for (int l = 0; l < kLanes; ++l) mask |= (static_cast<std::uint32_t>(v[l]) >> 31) << l;
  return mask;
#endif
}

#if defined(__AVX2__) && !defined(__AVX512F__)
// columns[c][l] = rows[stride l + c]: an 8 x 8 block of 32-bit counts turned in
// registers. The generic shuffles of the other builds are lowered lane by lane through
// memory on AVX2.
[[gnu::always_inline]] static inline void Transpose8x8(const std::int32_t* rows, int stride, __m256i (&columns)[8]) {
  __m256i r[8];
  for (int q = 0; q < 8; ++q) r[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + stride * q));
  __m256i t[8];  // pairs of rows interleaved: (0 1), (2 3), (4 5), (6 7), low then high words
  for (int q = 0; q < 4; ++q) {
    t[2 * q] = _mm256_unpacklo_epi32(r[2 * q], r[2 * q + 1]);
    t[2 * q + 1] = _mm256_unpackhi_epi32(r[2 * q], r[2 * q + 1]);
  }
  __m256i u[8];  // four rows a column, columns c and c + 4 in the two 128-bit halves
  for (int half = 0; half < 2; ++half) {
    const __m256i* x = t + 4 * half;
    u[4 * half + 0] = _mm256_unpacklo_epi64(x[0], x[2]);
    u[4 * half + 1] = _mm256_unpackhi_epi64(x[0], x[2]);
    u[4 * half + 2] = _mm256_unpacklo_epi64(x[1], x[3]);
    u[4 * half + 3] = _mm256_unpackhi_epi64(x[1], x[3]);
  }
  for (int c = 0; c < 4; ++c) {
    columns[c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x20);
    columns[c + 4] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x31);
  }
}

[[gnu::always_inline]] static inline void TransposeEight(const std::int32_t* counts, V8i (&cells)[8]) {
  __m256i columns[8];
  Transpose8x8(counts, 8, columns);
  for (int c = 0; c < 8; ++c) cells[c] = reinterpret_cast<V8i>(columns[c]);
}
#else
// cells[c][l] = counts[stride * l + c] for c < 8: the counts of eight partners, laid out
// partner by partner, turned cell by cell.
[[gnu::always_inline]] static inline void TransposeEight(const std::int32_t* counts, V8i (&cells)[8]) {
  V16i r[4];
  for (int q = 0; q < 4; ++q) __builtin_memcpy(&r[q], counts + 16 * q, sizeof r[q]);
  // Partners 4h .. 4h + 3, cells 0-3 and 4-7, four lanes a cell.
  V16i low[2], high[2];
  for (int h = 0; h < 2; ++h) {
    low[h] = __builtin_shufflevector(r[2 * h], r[2 * h + 1], 0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19,
                                     27);
    high[h] = __builtin_shufflevector(r[2 * h], r[2 * h + 1], 4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15,
                                      23, 31);
  }
  const V16i pairs[4] = {
      __builtin_shufflevector(low[0], low[1], 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23),
      __builtin_shufflevector(low[0], low[1], 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31),
      __builtin_shufflevector(high[0], high[1], 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23),
      __builtin_shufflevector(high[0], high[1], 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31),
  };
  for (int q = 0; q < 4; ++q) {
    cells[2 * q] = __builtin_shufflevector(pairs[q], pairs[q], 0, 1, 2, 3, 4, 5, 6, 7);
    cells[2 * q + 1] = __builtin_shufflevector(pairs[q], pairs[q], 8, 9, 10, 11, 12, 13, 14, 15);
  }
}
#endif

// The two groups' nine cells from the eight counted ones (cells (i, j) of genotypes 0
// and 1) and the margins, as DerivePairTableCells derives them; returns the OR of the
// derived cells, negative in a lane where one of them is.
template <class V, class Column>
[[gnu::always_inline]] static inline V DeriveCells(const V (&c)[8], const std::int32_t* rec, Column column,
                                                   V (&o0)[9], V (&o1)[9]) {
  o0[0] = c[0];
  o0[1] = c[1];
  o0[3] = c[2];
  o0[4] = c[3];
  o0[2] = rec[3] - c[0] - c[1];
  o0[5] = rec[5] - c[2] - c[3];
  o0[6] = column(3) - c[0] - c[2];
  o0[7] = column(5) - c[1] - c[3];
  o0[8] = column(7) - o0[2] - o0[5];
  o1[0] = c[4];
  o1[1] = c[5];
  o1[3] = c[6];
  o1[4] = c[7];
  o1[2] = rec[4] - c[4] - c[5];
  o1[5] = rec[6] - c[6] - c[7];
  o1[6] = column(4) - c[4] - c[6];
  o1[7] = column(6) - c[5] - c[7];
  o1[8] = column(8) - o1[2] - o1[5];
  return o0[2] | o0[5] | o0[6] | o0[7] | o0[8] | o1[2] | o1[5] | o1[6] | o1[7] | o1[8];
}

// cells[c][l] = counts[8 l + c] for sixteen partners.
[[gnu::always_inline]] static inline void TransposeSixteen(const std::int32_t* counts, V16i (&cells)[8]) {
  V16i r[8];
  for (int q = 0; q < 8; ++q) r[q] = Load<V16i>(counts + 16 * q);
  // Partners 4h .. 4h + 3: cells 0-3 (low) and 4-7 (high), four lanes a cell.
  V16i low[4], high[4];
  for (int h = 0; h < 4; ++h) {
    low[h] = __builtin_shufflevector(r[2 * h], r[2 * h + 1], 0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19,
                                     27);
    high[h] = __builtin_shufflevector(r[2 * h], r[2 * h + 1], 4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15,
                                      23, 31);
  }
  // Partners 8g .. 8g + 7: two cells of eight lanes each.
  V16i eight[2][4];
  for (int g = 0; g < 2; ++g) {
    const V16i* part[2] = {low, high};
    for (int half = 0; half < 2; ++half) {
      const V16i x = part[half][2 * g], y = part[half][2 * g + 1];
      eight[g][2 * half] = __builtin_shufflevector(x, y, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
      eight[g][2 * half + 1] =
          __builtin_shufflevector(x, y, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    }
  }
  for (int q = 0; q < 4; ++q) {
    cells[2 * q] = __builtin_shufflevector(eight[0][q], eight[1][q], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21,
                                           22, 23);
    cells[2 * q + 1] = __builtin_shufflevector(eight[0][q], eight[1][q], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26,
                                               27, 28, 29, 30, 31);
  }
}

// The number of genotype pairs (of nine) that hold a sample, lane by lane.
template <class V>
[[gnu::always_inline]] static inline V FilledPairs(const V (&caseCells)[9], const V (&controlCells)[9]) {
  V negativeFilled = V{};
  // A vector comparison is -1 in the lanes where it holds.
  for (int j = 0; j < 9; ++j) negativeFilled += (caseCells[j] + controlCells[j]) != 0;
  return -negativeFilled;
}

// Each lane's entry of cuts[filled] by a chain of selects, for the builds without a
// vector look-up; VI holds integers as wide as the lanes of VF.
template <class VF, class VI, class T>
[[gnu::always_inline]] static inline VF SelectByFilled(VI filled, const T* cuts) {
  VF cut = cuts[0] - VF{};
  for (int f = 1; f <= 9; ++f) cut = filled == f ? cuts[f] - VF{} : cut;
  return cut;
}

// Each lane's entry of cuts[filled] (kFilledCuts entries, see FilterRun::filledCuts).
[[gnu::always_inline]] static inline V16f CutByFilled(V16i filled, const float* cuts) {
#if defined(__AVX512F__)
  return reinterpret_cast<V16f>(_mm512_permutexvar_ps(reinterpret_cast<__m512i>(filled), _mm512_loadu_ps(cuts)));
#else
  return SelectByFilled<V16f>(filled, cuts);
#endif
}

[[gnu::always_inline]] static inline V8f CutByFilled(V8i filled, const float* cuts) {
#if defined(__AVX2__)
  // Two look-ups of eight entries each (VPERMPS takes the index modulo 8), the second
  // where filled > 7.
  const __m256i index = reinterpret_cast<__m256i>(filled);
  const __m256 low = _mm256_permutevar8x32_ps(_mm256_loadu_ps(cuts), index);
  const __m256 high = _mm256_permutevar8x32_ps(_mm256_loadu_ps(cuts + 8), index);
  const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(7)));
  return reinterpret_cast<V8f>(_mm256_blendv_ps(low, high, upper));
#else
  return SelectByFilled<V8f>(filled, cuts);
#endif
}

[[gnu::always_inline]] static inline V8d CutByFilled(V8i filled, const double* cuts) {
#if defined(__AVX512F__)
  const __m512i index = _mm512_cvtepi32_epi64(reinterpret_cast<__m256i>(filled));
  return reinterpret_cast<V8d>(_mm512_permutex2var_pd(_mm512_loadu_pd(cuts), index, _mm512_loadu_pd(cuts + 8)));
#else
  return SelectByFilled<V8d>(__builtin_convertvector(filled, V8l), cuts);
#endif
}

// The pairs of partners base .. base + lanes - 1 of a complete-data run of at most
// FilterRun::kNarrowSamples samples, from their counted cells c, in 32-bit integers and
// floats: every difference nctrl O0_j - ncase O1_j = n O0_j - n_j ncase is then an exact
// 32-bit integer, and the rest of the sum only has relative roundings (see
// pair_filter.cpp). VI and VF are 8 or 16 lanes of integers and floats: each lane gets the
// same operations in the same order whatever the width.
template <bool kByDegrees, class VI, class VF>
[[gnu::always_inline]] static inline unsigned FilterNarrowLanes(const FilterRun& run, const VI (&c)[8],
                                                                std::int32_t base) {
  const auto column = [&](int position) { return Load<VI>(run.partnerColumns[position - 3] + base); };
  VI o0[9], o1[9];
  const VI negative = DeriveCells(c, run.rowRecord, column, o0, o1);
  // Two sums of every other term, each term added by one rounding (a fused multiply-add
  // where there is one): every rounding stays relative to a sum of non-negative terms.
  VF sums[2] = {VF{}, VF{}};
  for (int j = 0; j < 9; ++j) {
    const VI d = run.nctrlCount * o0[j] - run.ncaseCount * o1[j];
    const VF x = __builtin_convertvector(d, VF);
    // A genotype pair of no sample has d = 0; any divisor >= 1 serves it.
    const VF divisor = MaxOne(__builtin_convertvector(o0[j] + o1[j], VF));
    sums[j & 1] = MultiplyAdd(x * Reciprocal(divisor), x, sums[j & 1]);
  }
  const VF s = sums[0] + sums[1];
  unsigned ruledOut = LessOrEqualMask(s, run.rowCutNarrow - VF{}) &
                      LessOrEqualMask(s, Load<VF>(run.partnerCutsNarrow + base));
  if constexpr (kByDegrees) {
    ruledOut &= LessOrEqualMask(s, CutByFilled(FilledPairs(o0, o1), run.filledCutsNarrow));
  }
  return ~ruledOut | NegativeMask(negative);
}

// The sixteen pairs of partners base .. base + 15 of a narrow complete-data run.
template <bool kByDegrees>
[[gnu::always_inline]] static inline unsigned FilterSixteen(const FilterRun& run, const std::int32_t* counts,
                                                            std::int32_t base) {
#if defined(__AVX2__) && !defined(__AVX512F__)
  // Two steps of eight lanes: AVX2 holds eight floats a register, and GCC spills a
  // sixteen-lane vector through memory there.
  unsigned keep = 0;
  for (int half = 0; half < 2; ++half) {
    V8i c[8];
    TransposeEight(counts + 64 * half, c);
    keep |= (FilterNarrowLanes<kByDegrees, V8i, V8f>(run, c, base + 8 * half) & 0xffu) << (8 * half);
  }
  return keep;
#else
  V16i c[8];
  TransposeSixteen(counts, c);
  return FilterNarrowLanes<kByDegrees, V16i, V16f>(run, c, base) & 0xffffu;
#endif
}

// The sum over the nine genotype pairs j of (n O0_j - n_j ncase)^2 / n_j, lane by lane,
// where O0 are the case cells and n_j = O0_j + O1_j. Every term is >= 0, so the sum has a
// small relative error. A genotype pair held by no sample has n O0_j - n_j ncase = 0 when
// its cells are (as they must be) 0, and is divided by 1 instead of 0.
[[gnu::always_inline]] static inline V8d WeightedSquares(const V8i (&caseCells)[9], const V8i (&controlCells)[9],
                                                         V8d n, V8d ncase) {
  V8d term[9];
  for (int j = 0; j < 9; ++j) {
    const V8i both = caseCells[j] + controlCells[j];
    const V8i divisor = both - (both == 0);  // (both == 0) is -1 in the lanes where it holds
    const V8d d = n * ToDouble(caseCells[j]) - ToDouble(both) * ncase;
    term[j] = (d * d) * Reciprocal(ToDouble(divisor));
  }
  return (((term[0] + term[1]) + (term[2] + term[3])) + ((term[4] + term[5]) + (term[6] + term[7]))) + term[8];
}

// The eight pairs of partners base .. base + 7 of a complete-data run: bit l set when the
// filter keeps partner base + l.
template <bool kByDegrees>
[[gnu::always_inline]] static inline unsigned FilterEight(const FilterRun& run, const std::int32_t* counts,
                                                          std::int32_t base) {
  V8i c[8];
  TransposeEight(counts, c);
  const auto column = [&](int position) { return Load<V8i>(run.partnerColumns[position - 3] + base); };
  V8i o0[9], o1[9];
  const V8i negative = DeriveCells(c, run.rowRecord, column, o0, o1);
  const V8d n = run.n - V8d{};
  const V8d ncase = run.ncase - V8d{};
  const V8d s = WeightedSquares(o0, o1, n, ncase);
  unsigned ruledOut =
      LessOrEqualMask(s, run.rowCut - V8d{}) & LessOrEqualMask(s, Load<V8d>(run.partnerCuts + base));
  if constexpr (kByDegrees) {
    ruledOut &= LessOrEqualMask(s, CutByFilled(FilledPairs(o0, o1), run.filledCuts));
  }
  return ~ruledOut | NegativeMask(negative);
}

// The same for a run with missing calls: every cell counted, the margins the pair's own.
template <bool kByDegrees>
[[gnu::always_inline]] static inline unsigned FilterEightWithCalls(const FilterRun3& run, const std::int32_t* counts) {
  V8i o[2][9];
#if defined(__AVX2__) && !defined(__AVX512F__)
  // Counts 0-7, 8-15 and 16-23 of the eight partners, each block turned in registers.
  __m256i columns[3][8];
  for (int block = 0; block < 3; ++block) Transpose8x8(counts + 8 * block, kCountsWithCalls, columns[block]);
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 9; ++j) o[k][j] = reinterpret_cast<V8i>(columns[(12 * k + j) / 8][(12 * k + j) % 8]);
  }
#else
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 9; ++j) {
      for (int l = 0; l < kLanes; ++l) o[k][j][l] = counts[kCountsWithCalls * l + 12 * k + j];
    }
  }
#endif
  V8i groups[2];
  for (int k = 0; k < 2; ++k) {
    groups[k] = ((o[k][0] + o[k][1]) + (o[k][2] + o[k][3])) + ((o[k][4] + o[k][5]) + (o[k][6] + o[k][7])) + o[k][8];
  }
  const V8d ncase = ToDouble(groups[0]);
  const V8d nctrl = ToDouble(groups[1]);
  const V8d s = WeightedSquares(o[0], o[1], ncase + nctrl, ncase);
  V8d statisticCut = run.cut - V8d{};
  if constexpr (kByDegrees) {
    const V8d degreeCut = CutByFilled(FilledPairs(o[0], o[1]), run.filledCuts);
    // The smaller cut; a not-a-number cut of either kind keeps the pair.
    statisticCut = ((degreeCut < statisticCut) | (degreeCut != degreeCut)) ? degreeCut : statisticCut;
  }
  // The cut on 2 X^2 scaled to the sum: cut x ncase x nctrl / 2, less a relative 2^-12.
  const V8d cut = (statisticCut * (ncase * nctrl) * 0.5) * (1.0 - 0x1.0p-12);
  // A pair with an empty group has no statistics the filter can bound.
  const unsigned bothGroups = ~(NegativeMask(groups[0] - 1) | NegativeMask(groups[1] - 1));
  return ~(LessOrEqualMask(s, cut) & bothGroups);
}

// Whole runs: full steps of eight, then the last partners through a padded copy.
template <int kStep, class Run, class Step>
[[gnu::always_inline]] static inline std::uint64_t FilterAll(const Run& run, int countsPerPartner, Step step) {
  std::uint64_t keep = 0;
  std::int32_t base = 0;
  for (; base + kStep <= run.partners; base += kStep) {
    keep |= static_cast<std::uint64_t>(step(run.counts + countsPerPartner * base, base)) << base;
  }
  if (base < run.partners) {
    // Zero counts in the missing lanes; their bits are cleared below.
    std::int32_t padded[kStep * kCountsWithCalls] = {};
    __builtin_memcpy(padded, run.counts + countsPerPartner * base,
                     sizeof(std::int32_t) * countsPerPartner * (run.partners - base));
    const unsigned lanes = (1u << (run.partners - base)) - 1u;
    keep |= static_cast<std::uint64_t>(step(padded, base) & lanes) << base;
  }
  return keep;
}

template <bool kByDegrees>
[[gnu::always_inline]] static inline std::uint64_t FilterRunWith(const FilterRun& run) {
  if (run.narrow) {
    return FilterAll<16>(run, kCountsComplete, [&](const std::int32_t* counts, std::int32_t base) {
      return FilterSixteen<kByDegrees>(run, counts, base);
    });
  }
  return FilterAll<kLanes>(run, kCountsComplete, [&](const std::int32_t* counts, std::int32_t base) {
    return FilterEight<kByDegrees>(run, counts, base) & 0xffu;
  });
}

[[gnu::always_inline]] static inline std::uint64_t FilterRunBody(const FilterRun& run) {
  return run.filledCuts != nullptr ? FilterRunWith<true>(run) : FilterRunWith<false>(run);
}

template <bool kByDegrees>
[[gnu::always_inline]] static inline std::uint64_t FilterRun3With(const FilterRun3& run) {
  return FilterAll<kLanes>(run, kCountsWithCalls, [&](const std::int32_t* counts, std::int32_t) {
    return FilterEightWithCalls<kByDegrees>(run, counts) & 0xffu;
  });
}

[[gnu::always_inline]] static inline std::uint64_t FilterRun3Body(const FilterRun3& run) {
  return run.filledCuts != nullptr ? FilterRun3With<true>(run) : FilterRun3With<false>(run);
}

}  // namespace pairscreen::kernels::filter_body
