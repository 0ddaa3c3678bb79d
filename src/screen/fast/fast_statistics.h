#pragma once
// The fast engine's estimate of a pair's three statistics. For tables whose margins agree
// with the GenotypeCounts records, every statistic is a sum of x ln x over integer counts,
// so an estimate needs only table lookups and additions. The estimate decides nothing by
// itself: it only tells which pairs are certainly not recorded; every other pair gets the
// literal ComputePairStatistics, whose values are the ones written.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/statistics.h"
#include "screen/record_rule.h"
#include "core/genotype_types.h"

namespace pairscreen {

class FastPairStatistics {
 public:
  // Counts above this are not tabulated: a table over all of [0, n] would take 8(n + 1)
  // bytes (17 GB near INT32_MAX) and its lookups would miss every cache, while the
  // counting behind such a pair costs far more than a few logarithms. Both paths produce
  // the same value of x ln x, so the proven margin does not depend on this limit.
  static constexpr std::int32_t kTableLimit = 1 << 20;

  // The estimate rests on n = ncase + nctrl and on both groups being present.
  static bool Applicable(std::int32_t ncase, std::int32_t nctrl, std::int32_t n);

  // Bound on |literal - estimate| of each statistic for n samples, with the safety factor
  // included; valid for every n in [2, INT32_MAX].
  static double MarginFor(std::int32_t n);

  // Throws InternalError when !Applicable(ncase, nctrl, n), and std::bad_alloc
  // when the table cannot be stored.
  FastPairStatistics(std::int32_t ncase, std::int32_t nctrl, std::int32_t n,
                     double partialThreshold = kPartialThreshold, double fullThreshold = kFullThreshold);

  // The per-SNP constant sum_g,k xl(C(g,k)) - sum_g xl(T(g)) of a GenotypeCounts record.
  // Not a number when the record cannot belong to this sample (a count outside [0, n], a
  // total that is not its two group counts, group sums that are not ncase and nctrl): any
  // pair with such a SNP is then sent to the literal statistics.
  double SnpTerm(const std::int32_t* counts) const;

  // Estimate from a PairTable whose margins agree with both SNPs' records and the terms
  // SnpTerm gave for them (snpTermA of the pair's first SNP, snpTermB of its second). A
  // table with a cell outside [0, n] gives not-a-number statistics, never an access
  // outside the table.
  PairStatistics Estimate(const std::int32_t* table, double snpTermA, double snpTermB) const {
    return EstimateWithTerms(table, snpTermA, snpTermB, groupTerm_);
  }

  // Estimate from a table of the samples called for both SNPs, with the margins of the
  // table itself (its SNPs' counts and group sizes). The argument of the margin holds
  // for such a table of n' <= n samples, and MarginFor grows with n, so the run's margin
  // serves every pair. A table of fewer than 2 samples or one group only gives
  // not-a-number statistics, which send the pair to the literal statistics.
  PairStatistics EstimateOwnMargins(const std::int32_t* table, const PairMargins& margins) const;

  // False only when every statistic is below its threshold by at least the margin, so the
  // literal statistics cannot meet the record rule. Not-a-number estimates give true.
  bool MayMeetRecordRule(const PairStatistics& estimate) const {
    return !(estimate.partialA < partialCut_ && estimate.partialB < partialCut_ &&
             estimate.full < fullCut_);
  }

  double margin() const { return margin_; }
  // xl(ncase) + xl(nctrl) - xl(n): half the marginal statistic of a SNP is its SnpTerm less this.
  double groupTerm() const { return groupTerm_; }
  std::int32_t n() const { return n_; }
  std::int32_t ncase() const { return ncase_; }
  std::int32_t nctrl() const { return nctrl_; }

  // The tabulated x ln x, XLogX's value at every x from 0 to 2 x tabulated().
  const double* XLogXTable() const { return xlogx_.data(); }
  std::uint32_t tabulated() const { return tableMax_; }

  // x ln x as the estimate uses it, for any x (0 for x = 0).
  double XLogX(std::uint32_t x) const {
    return x <= tableMax_ ? xlogx_[x] : DirectXLogX(x);
  }

 private:
  // The same sums as Estimate, for tables with a count above the table or outside [0, n];
  // the latter give not-a-number statistics.
  PairStatistics EstimateBeyondTable(const std::int32_t* table, double snpTermA,
                                     double snpTermB, double groupTerm) const;
  PairStatistics EstimateWithTerms(const std::int32_t* table, double snpTermA, double snpTermB,
                                   double groupTerm) const;
  // SnpTerm's sum over a record known to be consistent.
  double TermOfRecord(const std::int32_t* counts) const;

  static double DirectXLogX(std::uint32_t x) {
    const double v = static_cast<double>(x);
    return v * std::log(v);
  }

  std::int32_t ncase_;
  std::int32_t nctrl_;
  std::int32_t n_;
  std::uint32_t tableMax_;
  std::vector<double> xlogx_;
  double groupTerm_;  // xl(ncase) + xl(nctrl) - xl(n)
  double margin_;
  double partialCut_;
  double fullCut_;
};

inline PairStatistics FastPairStatistics::EstimateWithTerms(const std::int32_t* table, double snpTermA,
                                                            double snpTermB, double groupTerm) const {
  const std::uint32_t top = tableMax_;
  const double* xl = xlogx_.data();
  std::uint32_t untabulated = 0;
  double part[9];
  // Per genotype pair, xl(O0) + xl(O1) - xl(O0 + O1) is small (at most n(i,j) ln 2), so
  // grouping by genotype pair keeps the large terms from piling up in one sum.
  for (int c = 0; c < 9; ++c) {
    // Negative counts become huge unsigned values and fail the range test.
    const std::uint32_t o0 = static_cast<std::uint32_t>(table[c]);
    const std::uint32_t o1 = static_cast<std::uint32_t>(table[kPairTableSize / 2 + c]);
    untabulated |= static_cast<std::uint32_t>(o0 > top) | static_cast<std::uint32_t>(o1 > top);
  }
  // Only cells above the table (large n) or outside [0, n] (a broken table) get here.
  if (untabulated != 0) return EstimateBeyondTable(table, snpTermA, snpTermB, groupTerm);
  for (int c = 0; c < 9; ++c) {
    const std::uint32_t o0 = static_cast<std::uint32_t>(table[c]);
    const std::uint32_t o1 = static_cast<std::uint32_t>(table[kPairTableSize / 2 + c]);
    // The table reaches 2 x top, so a sum of two cells in range is a valid index; a sum
    // beyond top belongs to no sample of this size and goes to the slow path.
    const std::uint32_t both = o0 + o1;
    untabulated |= static_cast<std::uint32_t>(both > top);
    part[c] = (xl[o0] + xl[o1]) - xl[both];
  }
  if (untabulated != 0) return EstimateBeyondTable(table, snpTermA, snpTermB, groupTerm);
  const double d = (((part[0] + part[1]) + (part[2] + part[3])) +
                    ((part[4] + part[5]) + (part[6] + part[7]))) +
                   part[8];
  // partialA conditions on the second SNP's genotype, so it takes the second SNP's term.
  return {2.0 * (d - snpTermB), 2.0 * (d - snpTermA), 2.0 * (d - groupTerm)};
}

}  // namespace pairscreen
