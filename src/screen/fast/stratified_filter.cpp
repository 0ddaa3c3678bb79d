// The filter of a stratified screen, and why a pair it rules out is neither recorded, nor
// a top-list candidate:
//  1. Each stratum's estimate (fast_statistics.h: with its SNPs' records as margins for a
//     stratum of complete data, MarginFor(n_k) <= MarginFor(n); EstimateOwnMargins, the
//     table's own margins, n' <= n samples, otherwise) is within MarginFor(n) of the
//     stratum's literal statistic, so the summed estimate is within strata x MarginFor(n)
//     of the summed literal statistic; the margin's safety factor covers the rounding of
//     the sums of a few dozen terms. A stratum without a case or a control adds 0 to both.
//     The estimate of a complete stratum is Estimate's, term for term and in its order:
//     every x ln x is XLogX's (the table's value or the direct one, the same double), and a
//     cell outside [0, n_k] gives not a number, as EstimateBeyondTable does.
//  2. Each test is held to the cut of its own summed degrees of freedom, the degrees
//     counted by the rule of PairDegreesOfOccupied from the same tables. For a stratum of
//     complete data whose derived cells are all >= 0 (a cell < 0 gives not a number, 1),
//     the cases (controls) of a slice of genotype j of one SNP are that SNP's record's
//     C(j, case) (C(j, control)): the derived cells make every margin the record's. So the
//     slice holds both groups exactly when GenotypesOfBothGroups has bit j, and the
//     occupied genotype pairs alone give each slice's count of cells; the stratum holds
//     both groups (its estimate exists only then), so the full test's degrees are the
//     occupied pairs less one.
//  3. The interaction's statistic is at most the full one's in each stratum (its model
//     [DA][DB][AB] contains the full test's null [D][AB]; interaction_bound.cpp, 5), so
//     the summed real interaction is at most the summed real full statistic, which is
//     within the slack of the estimate; a second slack covers the interaction's own
//     literal rounding.
//  4. The top lists' running cuts are 1-df cuts (TopCollector::StatisticCut), below the
//     cut of any df >= 1; the interaction's list is compared as in 3.
//  5. Where it applies (no interaction level, every stratum complete with n_k <= 2^20), a
//     cheaper pass of upper bounds (kernels/stratum_pass_body.h) goes first, and the
//     estimates of 1 are computed only for a run in which it keeps a pair; a pair is kept
//     only when both keep it. Within a stratum of N = nc + nt samples, with p_j = O0_j / n_j
//     the case share of genotype pair j and pi = nc / N, the full test's real statistic is
//     2 sum_j n_j KL(p_j || pi), and KL(p || pi) is at most (p - pi)^2 / (pi (1 - pi)) (the
//     chi-square divergence) and at most (p - pi)^2 / (2 min(p (1 - p), pi (1 - pi))) (Taylor's
//     remainder: KL's second derivative in p is 1 / (x (1 - x)), whose largest value between
//     p and pi is at one end). So each term is at most
//       2 d^2 n_j / clamp(2 O0 O1 N^2, nc nt n_j^2, 2 nc nt n_j^2),  d = N O0_j - nc n_j,
//     (a genotype pair of no sample adds 0), near the chi-square term where p_j is near pi.
//     Counts up to 2^20 make every product of counts exact in doubles; each term then
//     takes four roundings and a reciprocal within a relative 2^-14, the sum of the nine
//     non-negative terms eight more, and the doubled sum is widened by 2^-12, far more than
//     these: the computed bound is above the stratum's real full statistic, which is within
//     MarginFor(n) of the literal one. Each partial bound is the full bound less the other
//     SNP's marginal statistic 2 (t - tF) from the stratum's terms (the partial statistics
//     are the full one less it, 1 in fast_statistics.cpp), whose computed value is within
//     MarginFor(n) of the real one; the sums of strata round by far less than MarginFor(n)
//     again, so the partial bounds are held to the cuts with three times the slack and the
//     full bound with the slack as in 1-4. Degrees of freedom are those of 2.
// Not-a-number estimates fail every comparison and keep the pair. The vector pass over
// complete strata (PairCountKernel::stratumPass) does, lane by lane, the operations of
// AddCompleteWith in its order, so its sums are the scalar pass's to the bit.

#include "screen/fast/stratified_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/interaction_statistic.h"
#include "core/pair_degrees_rule.h"
#include "screen/fast/kernels/pair_kernels.h"

namespace pairscreen {
namespace {

static_assert(kernels::kRecordSize == kGenotypeCountsSize);
static_assert(StratifiedFilter::kRunPartners == 64, "the vector pass adds 64 partners' sums");

// Up to this many samples in a stratum the bound's count products are exact in doubles.
constexpr std::int32_t kBoundSamples = std::int32_t{1} << 20;

// Degrees of freedom of a partial test from the 9-bit mask of occupied genotype pairs
// (bit 3i + j) and the slices that hold both groups (bit g): kSliceDegrees[0] sums the
// slices of the second SNP's genotypes (columns j), [1] those of the first's (rows i).
struct SliceDegrees {
  std::uint8_t of[2][512][8];
};

constexpr SliceDegrees MakeSliceDegrees() {
  SliceDegrees table{};
  for (unsigned occupied = 0; occupied < 512; ++occupied) {
    for (unsigned both = 0; both < 8; ++both) {
      int columns = 0, rows = 0;
      for (int g = 0; g < 3; ++g) {
        if ((both >> g & 1u) == 0) continue;
        columns += TwoWayDegrees(2, kBitsOfNineBitMask[occupied & (0x49u << g)]);
        rows += TwoWayDegrees(2, kBitsOfNineBitMask[occupied & (0x7u << (3 * g))]);
      }
      table.of[0][occupied][both] = static_cast<std::uint8_t>(columns);
      table.of[1][occupied][both] = static_cast<std::uint8_t>(rows);
    }
  }
  return table;
}

constexpr SliceDegrees kSliceDegrees = MakeSliceDegrees();

// The degrees of freedom of one stratum's table from the masks of its occupied cells.
PairDegreesOfFreedom MaskDegrees(const std::int32_t* table) {
  unsigned seen[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 9; ++c) seen[k] |= static_cast<unsigned>(table[9 * k + c] > 0) << c;
  }
  return PairDegreesOfOccupied(seen[0], seen[1]);
}

}  // namespace

unsigned GenotypesOfBothGroups(const std::int32_t* record) {
  unsigned both = 0;
  for (int g = 0; g < 3; ++g) {
    both |= static_cast<unsigned>(record[GenotypeCountPosition(g, 0)] > 0 && record[GenotypeCountPosition(g, 1)] > 0)
            << g;
  }
  return both;
}

// Every partner's summed estimates and degrees of freedom, lane by lane.
struct StratifiedFilter::Sums {
  double partialA[kRunPartners] = {};
  double partialB[kRunPartners] = {};
  double full[kRunPartners] = {};
  std::int32_t dfA[kRunPartners] = {};
  std::int32_t dfB[kRunPartners] = {};
  std::int32_t dfFull[kRunPartners] = {};
  std::int32_t dfInteraction[kRunPartners] = {};

  // The entries from partner `first` on, as the passes over complete strata add to them.
  kernels::StratumSums From(int first) {
    return {partialA + first, partialB + first, full + first, dfA + first, dfB + first, dfFull + first};
  }
};

StratumRun StratifiedFilter::From(const StratumRun& stratum, int first) {
  StratumRun part = stratum;
  const std::size_t at = static_cast<std::size_t>(first);
  part.counts += (stratum.withCalls ? kCountedCellsWithCalls : kCountedCells) * at;
  if (stratum.complete != nullptr) {
    part.recordsB += static_cast<std::size_t>(kGenotypeCountsSize) * at;
    part.termsB += stratum.stride * at;
    part.bothB += stratum.stride * at;
    if (stratum.columnsB != nullptr) part.columnsB += at;
  }
  return part;
}

std::vector<double> StratifiedFilter::CutsOfPValue(double pThreshold, int degrees) {
  std::vector<double> cuts(static_cast<std::size_t>(degrees) + 1, std::numeric_limits<double>::infinity());
  if (!(pThreshold > 0.0)) return cuts;
  // At a level of 1 or more every test meets it, even one of 0 degrees of freedom.
  if (pThreshold >= 1.0) return std::vector<double>(cuts.size(), -std::numeric_limits<double>::infinity());
  for (int df = 1; df <= degrees; ++df) {
    // A relative slack for the rounding of the quantile, as StatisticCutOfPValue has.
    cuts[static_cast<std::size_t>(df)] =
        UpperTailQuantile(std::log(pThreshold), df) * (1.0 - 1e-9);
  }
  return cuts;
}

StratifiedFilter::StratifiedFilter(const FastPairStatistics& run, int strata, std::vector<double> pairCuts,
                                   std::vector<double> interactionCuts, kernels::StratumPassFunction pass,
                                   kernels::StratumPassFunction bound)
    : run_(run),
      pass_(pass),
      bound_(bound),
      slack_(static_cast<double>(strata) * run.margin()),
      pairCuts_(std::move(pairCuts)),
      interactionCuts_(std::move(interactionCuts)) {}

void StratifiedFilter::TableOf(const StratumRun& stratum, int l, std::int32_t* table) {
  if (stratum.withCalls) {
    const std::int32_t* cells = stratum.counts + static_cast<std::ptrdiff_t>(kCountedCellsWithCalls) * l;
    for (int g = 0; g < 2; ++g) {
      for (int c = 0; c < 9; ++c) table[9 * g + c] = cells[12 * g + c];
    }
    return;
  }
  const std::int32_t* cells = stratum.counts + static_cast<std::ptrdiff_t>(kCountedCells) * l;
  PairTableOfCountedCells(table, cells, stratum.recordA,
                          stratum.recordsB + static_cast<std::ptrdiff_t>(kGenotypeCountsSize) * l);
}

// Each partner's table derived from the counts and records (as TableOf), estimated and its
// occupied genotype pairs masked in one pass. `xl` gives x ln x as XLogX does for every x
// it is asked; with `inTable` a cell outside [0, n] is looked up as 0 instead (its pair
// is not a number anyway), so that every look-up stays in the table.
template <bool kInTable, class XLogXOf>
void StratifiedFilter::AddCompleteWith(const StratumRun& stratum, int partners, const kernels::StratumSums& sums,
                                       XLogXOf xl) {
  const FastPairStatistics& estimate = *stratum.complete;
  const std::uint32_t n = static_cast<std::uint32_t>(estimate.n());
  const double groupTerm = estimate.groupTerm();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t* cF = stratum.recordA;
  for (int l = 0; l < partners; ++l) {
    const std::int32_t* c = stratum.counts + static_cast<std::ptrdiff_t>(kCountedCells) * l;
    const std::int32_t* cH = stratum.recordsB + static_cast<std::ptrdiff_t>(kGenotypeCountsSize) * l;
    // DerivePairTableCells, case cells then control cells of each genotype pair.
    std::int32_t o[2][9];
    for (int k = 0; k < 2; ++k) {
      const std::int32_t* q = c + 4 * k;
      std::int32_t* t = o[k];
      t[0] = q[0];
      t[1] = q[1];
      t[3] = q[2];
      t[4] = q[3];
      t[2] = cF[3 + k] - t[0] - t[1];
      t[5] = cF[5 + k] - t[3] - t[4];
      t[6] = cH[3 + k] - t[0] - t[3];
      t[7] = cH[5 + k] - t[1] - t[4];
      t[8] = cH[7 + k] - t[2] - t[5];
    }
    std::uint32_t outside = 0;
    unsigned occupied = 0;
    double part[9];
    for (int j = 0; j < 9; ++j) {
      // Negative counts become huge unsigned values and fail the range test.
      std::uint32_t o0 = static_cast<std::uint32_t>(o[0][j]);
      std::uint32_t o1 = static_cast<std::uint32_t>(o[1][j]);
      std::uint32_t both = o0 + o1;
      const bool out = o0 > n || o1 > n || both > n;
      outside |= static_cast<std::uint32_t>(out);
      occupied |= static_cast<unsigned>(both != 0) << j;
      if constexpr (kInTable) {
        o0 = out ? 0 : o0;
        o1 = out ? 0 : o1;
        both = out ? 0 : both;
      }
      part[j] = (xl(o0) + xl(o1)) - xl(both);
    }
    const double d = (((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]))) +
                     part[8];
    const std::size_t at = stratum.stride * static_cast<std::size_t>(l);
    // partialA conditions on the second SNP's genotype, so it takes the second SNP's term.
    sums.partialA[l] += outside != 0 ? nan : 2.0 * (d - stratum.termsB[at]);
    sums.partialB[l] += outside != 0 ? nan : 2.0 * (d - stratum.termA);
    sums.full[l] += outside != 0 ? nan : 2.0 * (d - groupTerm);
    sums.dfA[l] += kSliceDegrees.of[0][occupied][stratum.bothB[at]];
    sums.dfB[l] += kSliceDegrees.of[1][occupied][stratum.bothA];
    sums.dfFull[l] += TwoWayDegrees(2, kBitsOfNineBitMask[occupied]);
  }
}

void StratifiedFilter::AddComplete(const StratumRun& stratum, int partners, const kernels::StratumSums& sums) const {
  const FastPairStatistics& estimate = *stratum.complete;
  const bool tabulated = estimate.tabulated() >= static_cast<std::uint32_t>(estimate.n());
  if (tabulated && pass_ != nullptr) {
    const kernels::StratumPass pass{stratum.counts,   partners,
                                    stratum.recordA,  stratum.recordsB,
                                    stratum.columnsB, stratum.columnStride,
                                    stratum.termA,    stratum.termsB,
                                    stratum.bothA,    stratum.bothB,
                                    static_cast<std::int32_t>(stratum.stride), estimate.n(),
                                    estimate.ncase(), estimate.groupTerm(), estimate.XLogXTable()};
    pass_(pass, sums);
  } else if (tabulated) {
    const double* table = estimate.XLogXTable();
    AddCompleteWith<true>(stratum, partners, sums, [table](std::uint32_t x) { return table[x]; });
  } else {
    AddCompleteWith<false>(stratum, partners, sums, [&estimate](std::uint32_t x) { return estimate.XLogX(x); });
  }
}

void StratifiedFilter::AddOwnMargins(const StratumRun& stratum, int partners, Sums& sums) const {
  for (int l = 0; l < partners; ++l) {
    std::int32_t table[kPairTableSize];
    TableOf(stratum, l, table);
    const PairMargins m = MarginsOfTable(table);
    if (m.ncase <= 0 || m.nctrl <= 0) continue;
    const PairStatistics own = run_.EstimateOwnMargins(table, m);
    sums.partialA[l] += own.partialA;
    sums.partialB[l] += own.partialB;
    sums.full[l] += own.full;
    const PairDegreesOfFreedom df = MaskDegrees(table);
    sums.dfA[l] += df.partialA;
    sums.dfB[l] += df.partialB;
    sums.dfFull[l] += df.full;
  }
}

bool StratifiedFilter::BoundApplies(const StratumRun* strata, int count) const {
  // The bound has no part for the interaction's degrees of freedom nor for strata with
  // missing calls; its products are exact only up to 2^20 samples.
  if (bound_ == nullptr || !interactionCuts_.empty()) return false;
  for (int k = 0; k < count; ++k) {
    if (strata[k].complete == nullptr || strata[k].complete->n() > kBoundSamples) return false;
  }
  return true;
}

std::uint64_t StratifiedFilter::Verdict(const Sums& sums, int partners, const TopCuts& cuts, double partialSlack) const {
  const double slack = slack_;
  const bool pValues = !pairCuts_.empty();
  const bool interaction = !interactionCuts_.empty();
  std::uint64_t keep = 0;
  for (int l = 0; l < partners; ++l) {
    const double partialA = sums.partialA[l], partialB = sums.partialB[l], full = sums.full[l];
    bool wanted = std::isnan(partialA + partialB + full) || full + slack >= cuts.full ||
                  full + 2.0 * slack >= cuts.interaction;
    wanted = wanted || (pValues && (partialA + partialSlack >= pairCuts_[static_cast<std::size_t>(sums.dfA[l])] ||
                                    partialB + partialSlack >= pairCuts_[static_cast<std::size_t>(sums.dfB[l])] ||
                                    full + slack >= pairCuts_[static_cast<std::size_t>(sums.dfFull[l])]));
    wanted = wanted ||
             (interaction && full + 2.0 * slack >= interactionCuts_[static_cast<std::size_t>(sums.dfInteraction[l])]);
    keep |= static_cast<std::uint64_t>(wanted) << l;
  }
  return keep;
}

std::uint64_t StratifiedFilter::Keep(const StratumRun* strata, int count, int partners, const TopCuts& cuts) const {
  std::uint64_t bounded = ~std::uint64_t{0};
  if (BoundApplies(strata, count)) {
    // The cheap bounds first (5 below); the estimates only for a run that keeps a pair.
    Sums bounds;
    for (int k = 0; k < count; ++k) {
      const FastPairStatistics& estimate = *strata[k].complete;
      const kernels::StratumPass pass{strata[k].counts,   partners,          strata[k].recordA,
                                      strata[k].recordsB, strata[k].columnsB, strata[k].columnStride,
                                      strata[k].termA,    strata[k].termsB,
                                      strata[k].bothA,    strata[k].bothB,  static_cast<std::int32_t>(strata[k].stride),
                                      estimate.n(),       estimate.ncase(), estimate.groupTerm(),
                                      nullptr};
      bound_(pass, bounds.From(0));
    }
    bounded = Verdict(bounds, partners, cuts, 3.0 * slack_);
    if (bounded == 0) return 0;
    // The estimates of the eight partners of each vector step that keeps a pair only (the
    // others' entries stay 0 and their bits are cleared by the bounds' verdict).
    Sums sums;
    constexpr int kStep = 8;
    for (int first = 0; first < partners; first += kStep) {
      if (((bounded >> first) & 0xffu) == 0) continue;
      const int step = std::min(kStep, partners - first);
      for (int k = 0; k < count; ++k) AddComplete(From(strata[k], first), step, sums.From(first));
    }
    return bounded & Verdict(sums, partners, cuts, slack_);
  }
  Sums sums;
  const bool interaction = !interactionCuts_.empty();
  for (int k = 0; k < count; ++k) {
    if (strata[k].complete != nullptr) {
      AddComplete(strata[k], partners, sums.From(0));
    } else {
      AddOwnMargins(strata[k], partners, sums);
    }
    if (!interaction) continue;
    for (int l = 0; l < partners; ++l) {
      std::int32_t table[kPairTableSize];
      TableOf(strata[k], l, table);
      sums.dfInteraction[l] += InteractionDegreesOfFreedom(table);
    }
  }
  return bounded & Verdict(sums, partners, cuts, slack_);
}

}  // namespace pairscreen
