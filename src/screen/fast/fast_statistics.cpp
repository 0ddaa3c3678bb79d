// Estimated pair statistics and the margin that makes them safe to screen with.
//
// Why the estimate is exact in real arithmetic. Write xl(x) = x ln x, xl(0) = 0. When the
// table's margins are the records' counts (sum_i O(k,i,j) = C(b,j,k), sum_j O(k,i,j) =
// C(a,i,k), sum_ij O(k,i,j) = N(k), n = N(0) + N(1)), every cell with O > 0 has all the
// factors of its expected counts positive, so ln EA = ln C(b,j,k) + ln n(i,j) - ln T(b,j),
// and summing O times that over the cells collapses each margin:
//   SA = -[sum_jk xl(C(b,j,k)) + sum_ij xl(n(i,j)) - sum_j xl(T(b,j))],
// likewise SB with SNP a, and SF = -[sum_k xl(N(k)) + sum_ij xl(n(i,j)) - xl(n)]. Cells
// with O = 0 add -(ln E * 0) = +-0 to the literal sums whenever E > 0 is finite, and are
// skipped when E is 0 or 0/0 (an absent genotype: then its whole row or column is 0, and
// its xl terms are 0 too), so these cells are absent from both sides. Hence
//   partialA = 2(D - tB), partialB = 2(D - tA), full = 2(D - tF), with
//   D = sum_ij [xl(O(0,i,j)) + xl(O(1,i,j)) - xl(n(i,j))],
//   tS = sum_gk xl(C_S(g,k)) - sum_g xl(T_S(g)) per SNP, tF = xl(ncase) + xl(nctrl) - xl(n).
//
// Why the margin bounds the floating-point difference. Let u = 2^-53 and L = ln n; n >= 2,
// so L >= ln 2, and every count lies in [0, n].
//  * Sizes. Every cell with O > 0 has each expected count in [1/n, n] (numerator factors
//    >= 1, denominator <= n, and E <= n(i,j)), so |ln E| <= L and sum O |ln E| <= nL; also
//    sum xl(O), sum xl(n(i,j)), sum xl(C) and sum xl(T) are each <= nL, and every tS and tF
//    lies in [-n ln 2, 0].
//  * Literal path, one of S + K. The quotient C * n(i,j) / T rounds twice, moving ln E by
//    at most 2.01u; log is within 1 ulp, i.e. 2u |ln E|; the product with O rounds once.
//    Per cell that is O u (2.01 + 3.01 L); the K terms err by 3.01u xl(O). Each of the two
//    18-term sums makes 17 roundings, each at most u times the sum of |terms| (<= 1.01 nL),
//    and the final S + K one more of at most 2.01u nL. Together <= u n (2.1 + 43 L).
//  * Estimate. Each x ln x (table or direct, the same double) is within 3.01u xl(x). A SNP
//    term adds 9 of them (<= 2nL in all) with 8 roundings: <= 22.2u nL. The estimate adds
//    27 of them (<= 2nL) and the term (<= 1.01 nL) with 27 roundings, each at most u times
//    the sum of |leaves| in any order: <= (6.1 + 82.7)u nL. Together <= 111u nL.
//  * Doubling is exact, so |literal - estimate| <= B(n) = 2u n (3 + 160 L), with slack.
// The margin is 16 B(n) = 2^-48 n (3 + 160 ln n): about 5e-8 at n = 10^4, 1e-3 at 10^8 and
// 0.03 at INT32_MAX. The factor leaves room for a log a few ulps worse than glibc's and
// for the rounding of threshold - margin (at most half an ulp of 60, far below 15 B(2)).

#include "screen/fast/fast_statistics.h"
#include "core/internal_error.h"


namespace pairscreen {

bool FastPairStatistics::Applicable(std::int32_t ncase, std::int32_t nctrl, std::int32_t n) {
  return ncase > 0 && nctrl > 0 &&
         static_cast<std::int64_t>(ncase) + static_cast<std::int64_t>(nctrl) == n;
}

double FastPairStatistics::MarginFor(std::int32_t n) {
  const double samples = static_cast<double>(n);
  return std::ldexp(samples * (3.0 + 160.0 * std::log(samples)), -48);
}

FastPairStatistics::FastPairStatistics(std::int32_t ncase, std::int32_t nctrl, std::int32_t n,
                                       double partialThreshold, double fullThreshold)
    : ncase_(ncase), nctrl_(nctrl), n_(n) {
  if (!Applicable(ncase, nctrl, n)) {
    throw InternalError("the estimated pair statistics need n = ncase + nctrl > 0");
  }
  tableMax_ = static_cast<std::uint32_t>(n < kTableLimit ? n : kTableLimit);
  // Up to 2 x tableMax_, so that the sum of two tabulated cells can be looked up before it
  // is checked; entries above tableMax_ are never used for a result.
  xlogx_.resize(2 * static_cast<std::size_t>(tableMax_) + 1);
  xlogx_[0] = 0.0;
  for (std::uint32_t x = 1; x < xlogx_.size(); ++x) xlogx_[x] = DirectXLogX(x);

  const auto ux = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  groupTerm_ = (XLogX(ux(ncase)) + XLogX(ux(nctrl))) - XLogX(ux(n));
  margin_ = MarginFor(n);
  partialCut_ = partialThreshold - margin_;
  fullCut_ = fullThreshold - margin_;
}

double FastPairStatistics::SnpTerm(const std::int32_t* counts) const {
  std::int64_t groupSum[2] = {0, 0};
  bool consistent = true;
  for (int g = 0; g < 3; ++g) {
    const std::int32_t inCases = counts[GenotypeCountPosition(g, kCaseGroup)];
    const std::int32_t inControls = counts[GenotypeCountPosition(g, kControlGroup)];
    consistent = consistent && inCases >= 0 && inCases <= n_ && inControls >= 0 &&
                 inControls <= n_ &&
                 static_cast<std::int64_t>(inCases) + inControls == counts[g];
    groupSum[0] += inCases;
    groupSum[1] += inControls;
  }
  if (!consistent || groupSum[0] != ncase_ || groupSum[1] != nctrl_) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return TermOfRecord(counts);
}

double FastPairStatistics::TermOfRecord(const std::int32_t* counts) const {
  const auto xl = [&](int position) {
    return XLogX(static_cast<std::uint32_t>(counts[position]));
  };
  const double cells = ((xl(3) + xl(4)) + (xl(5) + xl(6))) + (xl(7) + xl(8));
  const double totals = (xl(0) + xl(1)) + xl(2);
  return cells - totals;
}

PairStatistics FastPairStatistics::EstimateOwnMargins(const std::int32_t* table, const PairMargins& m) const {
  if (m.ncase <= 0 || m.nctrl <= 0 || m.n < 2 || m.n > n_) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  const auto ux = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const double groupTerm = (XLogX(ux(m.ncase)) + XLogX(ux(m.nctrl))) - XLogX(ux(m.n));
  return EstimateWithTerms(table, TermOfRecord(m.countsA), TermOfRecord(m.countsB), groupTerm);
}

PairStatistics FastPairStatistics::EstimateBeyondTable(const std::int32_t* table, double snpTermA,
                                                       double snpTermB, double groupTerm) const {
  const std::uint32_t limit = static_cast<std::uint32_t>(n_);
  std::uint32_t outside = 0;
  double part[9];
  for (int c = 0; c < 9; ++c) {
    const std::uint32_t o0 = static_cast<std::uint32_t>(table[c]);
    const std::uint32_t o1 = static_cast<std::uint32_t>(table[kPairTableSize / 2 + c]);
    const std::uint32_t both = o0 + o1;
    outside |= static_cast<std::uint32_t>(o0 > limit) | static_cast<std::uint32_t>(o1 > limit) |
               static_cast<std::uint32_t>(both > limit);
    part[c] = (XLogX(o0) + XLogX(o1)) - XLogX(both);
  }
  if (outside != 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  // Bit for bit the order of Estimate, so both paths give one value per table.
  const double d = (((part[0] + part[1]) + (part[2] + part[3])) +
                    ((part[4] + part[5]) + (part[6] + part[7]))) +
                   part[8];
  return {2.0 * (d - snpTermB), 2.0 * (d - snpTermA), 2.0 * (d - groupTerm)};
}

}  // namespace pairscreen
