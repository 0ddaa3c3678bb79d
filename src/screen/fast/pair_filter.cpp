// The pair filter and why a pair it rules out can never meet the screen's cuts.
//
// Notation as in fast_statistics.cpp: a table O(k, i, j) whose margins are the records'
// counts (for complete data: all cells >= 0 and both SnpTerm values finite, see below),
// n(i,j) = O(0,i,j) + O(1,i,j), E(k,i,j) = N(k) n(i,j) / n, u = 2^-53, B(n) the bound on
// |literal - estimate| proven there and M = 16 B(n) the margin.
//
// 1. Full test. Let P = O/n and Q = E/n over the 18 cells; both sum to 1, and Q > 0
//    wherever P > 0. The full statistic is G = 2n KL(P || Q), and by Jensen's inequality
//    (ln is concave) KL(P || Q) = sum P ln(P/Q) <= ln(sum P^2/Q) = ln(1 + X^2/n), where
//    X^2 = sum (O - E)^2 / E is Pearson's statistic of the same table. As ln(1 + x) <= x,
//        G <= 2 X^2   (in real arithmetic, for every table).
//    For two groups X^2 = S / (ncase nctrl) with S = sum_ij (n O(0,i,j) - n(i,j) ncase)^2
//    / n(i,j) over the genotype pairs with n(i,j) > 0, so 2 X^2 = S / K, K = ncase nctrl/2.
// 2. Partial tests. In real arithmetic partialA = 2(D - tB) and full = 2(D - tF), so
//    partialA = full - mB with mB = 2(tB - tF) >= 0 the marginal statistic of the second
//    SNP (likewise partialB = full - mA). A pair with partialA >= c thus has full >= c + mB.
// 3. The cut of a pair. With the cuts F on the full statistic and P on the partial ones,
//    the filter rules a pair out when, in doubles,
//        S <= Scaled(min(F - M, P + mA' - M))  and  S <= Scaled(P + mB' - M),
//    mS' = 2(tS' - tF') from the estimate's terms, Scaled(c) = (c K)(1 - 2^-12).
//  * S has 9 non-negative terms. For n <= 2^26 every product n O and n(i,j) ncase is an
//    integer below 2^53, hence exact, and so is their difference (for the narrow runs,
//    n <= 46340, a 32-bit integer, converted to float with one rounding). The division by
//    n(i,j) is a reciprocal within a relative 2^-14 (VRCP14 on AVX-512, VRCPPS and one
//    Newton step on AVX2, a division elsewhere) and a product; the square, the product
//    and the 8 additions round once each, in doubles (unit u) or, for the narrow runs, in
//    floats (unit v = 2^-24, the narrow cuts rounded down to floats). So the computed
//    S' >= S (1 - 2^-14 - 12v) >= S (1 - 2^-13).
//  * Scaled(c) <= c K (1 - 2^-12)(1 + 2u) for c >= 0, and is < 0 for c < 0 (no pair is then
//    ruled out, as S' >= 0). So a ruled-out pair has S <= S' / (1 - 2^-13) <= c K and
//    2 X^2 <= c: its full statistic, in real arithmetic, is at most c.
//  * The literal statistics are within B of the real ones, the estimate's terms within
//    22.2u nL + 3.01u xl(x) of theirs (fast_statistics.cpp), so |mS' - mS| <= 60u nL, and
//    the sums P + mS' - M round by at most 2u n. Then a ruled-out pair has
//        literal full     <= real full + B <= F - M + B + 2u n                < F,
//        literal partialA <= real full - mB + B <= P + (mB' - mB) - M + B + 2u n < P,
//    since M - B = 15 B = 30u n (3 + 160 L) exceeds 60u nL + 2u n for every n >= 2. The
//    same holds for partialB with mA. Not-a-number cuts (a SnpTerm of an inconsistent
//    record) fail every comparison, so such pairs are kept.
// 4. The table. The filter derives the ten uncounted cells as DerivePairTableCells does, so
//    every margin of the table is the records' by construction; when both SnpTerms are
//    finite each record's groups sum to ncase and nctrl, and when no derived cell is
//    negative the table is a true contingency table with those margins: 1 and 2 apply. A
//    pair with a negative cell is kept.
// 5. Missing calls. Each pair's table has its own margins (n' <= n samples, groups ncase'
//    and nctrl' > 0; pairs with an empty group are kept) and the literal statistics are fed
//    those margins, so 1 holds with them, B(n') <= B(n), and the own marginal statistics
//    are >= 0: partial <= full. One cut c = min(P, F) - M serves every pair, scaled per pair
//    by its own K' = ncase' nctrl' / 2 (exact: below 2^53).
// Every cut is a statistic cut: record thresholds (a record needs a statistic strictly
// above one), the p-value rule's and the follow-up's (RecordRule::PartialCut and FullCut,
// StatisticCutOfPValue: no table reaches the p-value below them) and the top list's running
// cuts on the full statistic (TopCollector::StatisticCutFor).
// 6. Cuts by degrees of freedom. The full test of a table with both groups present and f
//    genotype pairs holding a sample has max(f - 1, 0) degrees of freedom
//    (FullDegreesOfFreedom). The filter counts f from the same cells, so a pair is held to
//    the cut of its own degrees of freedom; 3 applies to that cut like any other.

#include "screen/fast/pair_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/genotype_types.h"
#include "screen/fast/low_bits.h"

namespace pairscreen {
namespace {

constexpr int kPadding = 16;

// The largest float at most x (not a number for not a number).
float DownToFloat(double x) {
  const float f = static_cast<float>(x);
  if (!(f > x)) return f;
  return std::nextafter(f, -std::numeric_limits<float>::infinity());
}

// The smaller cut; not a number when either is.
double MinCut(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  return std::min(x, y);
}

}  // namespace

PairFilter::PairFilter(const FastPairStatistics& fast, std::int32_t p, const std::int32_t* genotypeCounts,
                       const double* snpTerms, double partialCut, double fullCut)
    : n_(fast.n()),
      margin_(fast.margin()),
      partialCut_(partialCut),
      fullCut_(fullCut),
      applicable_(fast.n() <= kSampleLimit && !std::isnan(partialCut) && !std::isnan(fullCut)),
      genotypeCounts_(genotypeCounts) {
  const std::size_t snps = static_cast<std::size_t>(std::max(p, 0));
  ncase_ = fast.ncase();
  ncaseCount_ = fast.ncase();
  nctrlCount_ = fast.nctrl();
  narrow_ = fast.n() <= kernels::FilterRun::kNarrowSamples;
  scale_ = static_cast<double>(fast.ncase()) * static_cast<double>(fast.nctrl()) * 0.5;
  for (int c = 0; c < 6; ++c) columns_[c].assign(snps + kPadding, 0);
  marginal_.resize(snps);
  partnerCuts_.assign(snps + kPadding, std::numeric_limits<double>::quiet_NaN());
  partnerCutsNarrow_.assign(snps + kPadding, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t s = 0; s < snps; ++s) {
    const std::int32_t* record = genotypeCounts + kGenotypeCountsSize * s;
    for (int c = 0; c < 6; ++c) columns_[c][s] = record[c + 3];
    marginal_[s] = 2.0 * (snpTerms[s] - fast.groupTerm());
    partnerCuts_[s] = Scaled((partialCut_ + marginal_[s]) - margin_);
    partnerCutsNarrow_[s] = DownToFloat(partnerCuts_[s]);
  }
  rowCuts_.resize(snps);
  for (std::size_t s = 0; s < snps; ++s) rowCuts_[s] = CutOfRow(static_cast<std::int32_t>(s));
}

double PairFilter::Scaled(double cut) const { return (cut * scale_) * (1.0 - 0x1.0p-12); }

PairFilter::RowCuts PairFilter::CutOfRow(std::int32_t a) const {
  const double wide = Scaled(MinCut(fullCut_ - margin_, (partialCut_ + marginal_[a]) - margin_));
  return {wide, DownToFloat(wide)};
}

PairFilter::DegreeCuts PairFilter::CutsByDegrees(const std::array<double, kDegrees>& fullCuts) const {
  DegreeCuts cuts{};
  for (int filled = 0; filled < kernels::kFilledCuts; ++filled) {
    // Entries past nine genotype pairs are never looked up.
    const int df = std::clamp(filled - 1, 0, kDegrees - 1);
    cuts.statistic[filled] = fullCuts[df] - margin_;
    cuts.scaled[filled] = Scaled(cuts.statistic[filled]);
    cuts.narrow[filled] = DownToFloat(cuts.scaled[filled]);
  }
  return cuts;
}

std::uint64_t PairFilter::Keep(kernels::FilterRunFunction filter, const std::int32_t* counts, std::int32_t a,
                               std::int32_t first, std::int32_t end, const RowCuts& rowCut,
                               const DegreeCuts* degrees) const {
  const std::int32_t partners = end - first;
  if (!applicable_) return LowBits(partners);
  const std::int32_t* columns[6];
  for (int c = 0; c < 6; ++c) columns[c] = columns_[c].data() + first;
  const kernels::FilterRun run{counts, partners, genotypeCounts_ + static_cast<std::int64_t>(kGenotypeCountsSize) * a,
                               columns, partnerCuts_.data() + first, rowCut.wide, n_, ncase_,
                               narrow_, partnerCutsNarrow_.data() + first, rowCut.narrow, ncaseCount_,
                               nctrlCount_, degrees != nullptr ? degrees->scaled : nullptr,
                               degrees != nullptr ? degrees->narrow : nullptr};
  return filter(run) & LowBits(partners);
}

std::uint64_t PairFilter::KeepWithCalls(kernels::FilterRun3Function filter, const std::int32_t* counts,
                                        std::int32_t partners, const DegreeCuts* degrees) const {
  if (!applicable_) return LowBits(partners);
  const kernels::FilterRun3 run{counts, partners, MinCut(partialCut_, fullCut_) - margin_,
                                degrees != nullptr ? degrees->statistic : nullptr};
  return filter(run) & LowBits(partners);
}

}  // namespace pairscreen
