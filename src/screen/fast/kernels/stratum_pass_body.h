#pragma once
// The one body of the stratified filter's pass over a stratum of complete data (see
// screen/fast/stratified_filter.cpp for what it computes and why the filter is safe),
// eight partners a step, one per lane, built like the pair filter's body once per
// instruction set. Every lane does the scalar pass's operations on doubles in the scalar
// pass's order (the translation units are compiled with -ffp-contract=off), so each
// partner's sums are the scalar pass's to the bit whatever the width of the machine code.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_filter_body.h"

namespace pairscreen::kernels::stratum_body {

using filter_body::kLanes;
using filter_body::Load;
using filter_body::V8d;
using filter_body::V8i;
using filter_body::V8l;
using V8u = std::uint32_t __attribute__((vector_size(32)));
using V8b = std::uint8_t __attribute__((vector_size(8)));

// base[index[l]] in lane l.
[[gnu::always_inline]] static inline V8d GatherDoubles(const double* base, V8i index) {
#if defined(__AVX512F__)
  return reinterpret_cast<V8d>(_mm512_i32gather_pd(reinterpret_cast<__m256i>(index), base, 8));
#elif defined(__AVX2__)
  const __m256i i = reinterpret_cast<__m256i>(index);
  const __m256d low = _mm256_i32gather_pd(base, _mm256_castsi256_si128(i), 8);
  const __m256d high = _mm256_i32gather_pd(base, _mm256_extracti128_si256(i, 1), 8);
  V8d v;
  __builtin_memcpy(&v, &low, sizeof low);
  __builtin_memcpy(reinterpret_cast<char*>(&v) + sizeof low, &high, sizeof high);
  return v;
#else
  V8d v;
  for (int l = 0; l < kLanes; ++l) v[l] = base[index[l]];
  return v;
#endif
}

// base[index[l]] in lane l.
[[gnu::always_inline]] static inline V8i GatherInts(const std::int32_t* base, V8i index) {
#if defined(__AVX2__)
  return reinterpret_cast<V8i>(_mm256_i32gather_epi32(base, reinterpret_cast<__m256i>(index), 4));
#else
  V8i v;
  for (int l = 0; l < kLanes; ++l) v[l] = base[index[l]];
  return v;
#endif
}

// base[index[l]] in lane l, bytes (a gather of 32-bit words could read past the end).
[[gnu::always_inline]] static inline V8i GatherBytes(const std::uint8_t* base, V8i index) {
  V8i v;
  for (int l = 0; l < kLanes; ++l) v[l] = base[index[l]];
  return v;
}

// TwoWayDegrees(2, cells): max(cells - 1, 0).
[[gnu::always_inline]] static inline V8i DegreesOfCells(V8i cells) {
  const V8i less = cells - 1;
  return less > 0 ? less : V8i{};
}

// The lanes' sums at `at` with `add` added in the lanes set in `lanes` (-1), as doubles or
// integers.
template <class V, class M, class T>
[[gnu::always_inline]] static inline void AddInLanes(T* at, V add, M lanes) {
  const V old = Load<V>(at);
  const V sum = old + add;
  const V result = lanes ? sum : old;
  __builtin_memcpy(at, &result, sizeof result);
}

// Above the real sum of a stratum's bound terms by more than the relative 2^-14 of a
// reciprocal and far more than their roundings (see UpperBoundTerm).
constexpr double kBoundWidening = 1.0 + 0x1.0p-12;

// One genotype pair's term of the upper bound on the full test's statistic (see
// stratified_filter.cpp, 5): 2 d^2 n_j / clamp(2 O0 O1 N^2, nc nt n_j^2, 2 nc nt n_j^2),
// with d = N O0 - nc n_j, lane by lane. For N <= 2^20 every count product below is exact;
// the term takes four roundings at most and a reciprocal within a relative 2^-14.
[[gnu::always_inline]] static inline V8d UpperBoundTerm(V8i caseCells, V8i controlCells, double samples,
                                                        double cases, double groupProduct) {
  const V8d o0 = filter_body::ToDouble(caseCells);
  const V8d o1 = filter_body::ToDouble(controlCells);
  const V8d both = o0 + o1;
  const V8d d = o0 * samples - both * cases;
  const V8d numerator = (d * d) * both;
  const V8d low = (both * both) * groupProduct;
  const V8d high = 2.0 * low;
  const V8d spread = ((o0 * o1) * 2.0) * (samples * samples);
  const V8d clamped = spread < high ? spread : high;
  const V8d denominator = clamped > low ? clamped : low;
  // A genotype pair of no sample has d = 0 and a denominator of 0: any divisor serves it.
  const V8d one = 1.0 - V8d{};
  return numerator * filter_body::Reciprocal(denominator > one ? denominator : one);
}

// Partners base .. base + 7 of the pass, their counts at `counts` (8 a partner); lanes at and
// beyond the pass's partners read the last partner's records (or, kColumns, those beyond it)
// and add nothing. kBound: the upper bounds of UpperBoundTerm instead of the estimates.
// kColumns: the partners' inputs from StratumPass::columnsB and consecutive entries.
template <bool kBound, bool kColumns>
[[gnu::always_inline]] static inline void PassEight(const StratumPass& pass, const std::int32_t* counts,
                                                    std::int32_t base, const StratumSums& sums) {
  const V8i lane = V8i{0, 1, 2, 3, 4, 5, 6, 7} + base;
  const V8i inPass = lane < pass.partners;  // -1 where the lane holds a partner
  const V8i partner = inPass ? lane : (pass.partners - 1) + V8i{};
  V8i c[8];
  filter_body::TransposeEight(counts, c);
  const V8i record = partner * kRecordSize;
  const auto column = [&](int position) {
    if constexpr (kColumns) return Load<V8i>(pass.columnsB + pass.columnStride * (position - 3) + base);
    return GatherInts(pass.recordsB + position, record);
  };
  V8i o0[9], o1[9];
  filter_body::DeriveCells(c, pass.recordA, column, o0, o1);
  const V8u n = static_cast<std::uint32_t>(pass.n) + V8u{};
  V8i outside = V8i{};
  V8i occupied[9];
  V8d part[9];
  const double samples = pass.n, cases = pass.ncase;
  const double groupProduct = cases * (samples - cases);
  for (int j = 0; j < 9; ++j) {
    // Negative counts become huge unsigned values and fail the range test.
    V8u u0 = reinterpret_cast<V8u>(o0[j]);
    V8u u1 = reinterpret_cast<V8u>(o1[j]);
    V8u both = u0 + u1;
    const V8i out = (u0 > n) | (u1 > n) | (both > n);
    outside |= out;
    occupied[j] = both != 0;
    if constexpr (kBound) {
      part[j] = UpperBoundTerm(o0[j], o1[j], samples, cases, groupProduct);
    } else {
      // An outside lane is looked up at 0 (its sums are not a number anyway).
      const V8u keep = ~reinterpret_cast<V8u>(out);
      u0 &= keep;
      u1 &= keep;
      both &= keep;
      part[j] = (GatherDoubles(pass.xlogx, reinterpret_cast<V8i>(u0)) +
                 GatherDoubles(pass.xlogx, reinterpret_cast<V8i>(u1))) -
                GatherDoubles(pass.xlogx, reinterpret_cast<V8i>(both));
    }
  }
  const V8d d = (((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]))) + part[8];
  const V8i at = partner * pass.stride;
  const V8l nanLanes = __builtin_convertvector(outside, V8l);
  const V8d nan = __builtin_nan("") + V8d{};
  const V8l wideLanes = __builtin_convertvector(inPass, V8l);
  V8d termsB;
  V8i bothB;
  if constexpr (kColumns) {
    termsB = Load<V8d>(pass.termsB + base);
    bothB = __builtin_convertvector(Load<V8b>(pass.bothB + base), V8i);
  } else {
    termsB = GatherDoubles(pass.termsB, at);
    bothB = GatherBytes(pass.bothB, at);
  }
  V8d partialA, partialB, full;
  if constexpr (kBound) {
    // Each partial statistic is the full one less the other SNP's marginal statistic.
    full = (2.0 * d) * kBoundWidening;
    partialA = full - 2.0 * (termsB - pass.groupTerm);
    partialB = full - 2.0 * (pass.termA - pass.groupTerm);
  } else {
    // partialA conditions on the second SNP's genotype, so it takes the second SNP's term.
    partialA = 2.0 * (d - termsB);
    partialB = 2.0 * (d - pass.termA);
    full = 2.0 * (d - pass.groupTerm);
  }
  AddInLanes(sums.partialA + base, nanLanes ? nan : partialA, wideLanes);
  AddInLanes(sums.partialB + base, nanLanes ? nan : partialB, wideLanes);
  AddInLanes(sums.full + base, nanLanes ? nan : full, wideLanes);
  // Degrees of freedom: the occupied genotype pairs of each slice of a SNP's genotype that
  // holds both groups (bit g of the both-groups masks), and of the whole table.
  V8i dfA = V8i{}, dfB = V8i{};
  V8i cells = V8i{};
  for (int g = 0; g < 3; ++g) {
    const V8i columnCells = -(occupied[g] + occupied[g + 3] + occupied[g + 6]);
    dfA += DegreesOfCells(columnCells) & -((bothB >> g) & 1);
    if ((pass.bothA >> g & 1u) != 0) dfB += DegreesOfCells(-(occupied[3 * g] + occupied[3 * g + 1] + occupied[3 * g + 2]));
    cells += columnCells;
  }
  AddInLanes(sums.dfA + base, dfA, inPass);
  AddInLanes(sums.dfB + base, dfB, inPass);
  AddInLanes(sums.dfFull + base, DegreesOfCells(cells), inPass);
}

template <bool kBound, bool kColumns>
[[gnu::always_inline]] static inline void PassAll(const StratumPass& pass, const StratumSums& sums) {
  std::int32_t base = 0;
  for (; base + kLanes <= pass.partners; base += kLanes) {
    PassEight<kBound, kColumns>(pass, pass.counts + kCountsComplete * base, base, sums);
  }
  if (base < pass.partners) {
    // Zero counts in the lanes beyond the pass, which add nothing.
    std::int32_t padded[kLanes * kCountsComplete] = {};
    __builtin_memcpy(padded, pass.counts + kCountsComplete * base,
                     sizeof(std::int32_t) * kCountsComplete * static_cast<unsigned>(pass.partners - base));
    PassEight<kBound, kColumns>(pass, padded, base, sums);
  }
}

template <bool kBound>
[[gnu::always_inline]] static inline void StratumPassBody(const StratumPass& pass, const StratumSums& sums) {
  if (pass.columnsB != nullptr) {
    PassAll<kBound, true>(pass, sums);
  } else {
    PassAll<kBound, false>(pass, sums);
  }
}

}  // namespace pairscreen::kernels::stratum_body
