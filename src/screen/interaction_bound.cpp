// The interaction bounds and why a pair they rule out never has a computed INTERACTION at
// or above its cut. u = 2^-53.
//
// 1. In real arithmetic. For a table n(d, a, b) with N samples, the Kirkwood superposition
//    fit w(d, a, b) = n(d,a,.) n(d,.,b) n(.,a,b) / (n(d,.,.) n(.,a,.) n(.,.,b)), scaled to
//    m* = w N / Z with Z = sum w, has log m* a sum of two-way terms: it lies in (the
//    closure of) the model of no three-way interaction, whose infimum of
//    2 sum n ln(n / m) over the model is INTERACTION. m* > 0 wherever n > 0 (every margin
//    of such a cell is positive). With P = n / N and Q = m* / N, both summing to 1,
//    Jensen's inequality and ln x <= x - 1 give
//        INTERACTION <= L = 2 sum n ln(n Z / (w N))       (KirkwoodLikelihoodBound)
//                    <= 2 N ln(sum P^2 / Q) <= X = 2 (Z T / N - N),  T = sum n^2 / w
//                                                          (KirkwoodPearsonBound).
// 2. Rounding. Every count and margin is an integer below 2^31, exact in doubles. Each w
//    is 4 products and a division, within (1 + u)^5 of its value; each n^2 / w two more
//    operations; T and Z sum at most 18 positive terms (17 more roundings each); then
//    Z T / N two more and the subtraction of N one. As Z T / N = N + X / 2, the computed
//    X' is within 2 (52 u (N + X / 2) + u X / 2) <= 1.5e-14 (N + X) of X. In L each
//    logarithm's argument carries at most 9 roundings and the logarithm one more, so each
//    term n ln(.) is within n (10 u + u |ln(.)|) of its value, |ln(.)| <= 2 ln N < 44, and
//    the 18 terms' sum adds 17 roundings of at most 44 N u: L' is within 2e-13 N of L.
// 3. The computed exact statistic. ComputeInteraction stops its Newton steps when a step
//    lowers the deviance by less than 1e-10 in the quadratic regime, so it stays within
//    1e-9 of the real minimum (the fixture from R agrees within 1e-8), and each of its at
//    most 18 deviance terms y (ln(y / t) + softplus(-eta)) rounds by at most 40 u y: the
//    computed INTERACTION is at most the real one + 1e-9 + 1e-13 N.
// 4. The decision. MayMeet rules a pair of degrees of freedom df out when X' or L' is
//    below c - margin, c its cut (the lowest cut over every df first, which is at most
//    the pair's own), margin = 1e-6 + 1e-11 N + 1e-9 |c|. Then the real INTERACTION is
//    below c - 1e-6 - 1e-11 N + 2e-13 N + 1.5e-14 c, and the computed one below that
//    + 1e-9 + 1e-13 N, which is below c. A not-a-number bound is kept.
// 5. The first filter. INTERACTION is at most the full statistic in real arithmetic (the
//    model of no three-way interaction contains the model of independence of the group
//    from the genotype pair), and a table with f genotype pairs holding a sample has
//    degrees of freedom f - (r + c - k) in InteractionDegreesRange(f) (r, c <= 3 rows and
//    columns, k components: 7 or more pairs fill every row and column of one component;
//    6 fill a 2 x 3 block or span 3 x 3; fewer can form a tree). The pair filter rules a
//    pair out only when its real full statistic is below its cut (pair_filter.cpp, 3 and
//    6), so the cuts FullStatisticCuts(n), the lowest cut over that range less the margin
//    for n >= the pair's samples, keep every pair whose interaction may meet its cut.

#include "screen/interaction_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/interaction_statistic.h"

namespace pairscreen {
namespace {

constexpr double kFitMargin = 1e-6;
constexpr double kPerSampleMargin = 1e-11;
constexpr double kRelativeMargin = 1e-9;

double MarginFor(double samples, double cut) {
  return kFitMargin + kPerSampleMargin * samples + kRelativeMargin * std::fabs(cut);
}

// The unscaled Kirkwood fit w of a table, its sum z and the table's samples.
struct KirkwoodFit {
  double n[2][3][3];
  double w[2][3][3];
  double z = 0.0;
  double samples = 0.0;

  explicit KirkwoodFit(const std::int32_t* table) {
    double da[2][3] = {}, db[2][3] = {}, ab[3][3] = {}, d[2] = {}, a[3] = {}, b[3] = {};
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const double count = static_cast<double>(table[PairCell(k, i, j)]);
          n[k][i][j] = count;
          da[k][i] += count;
          db[k][j] += count;
          ab[i][j] += count;
          d[k] += count;
          a[i] += count;
          b[j] += count;
          samples += count;
        }
      }
    }
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const double numerator = (da[k][i] * db[k][j]) * ab[i][j];
          w[k][i][j] = numerator > 0.0 ? numerator / ((d[k] * a[i]) * b[j]) : 0.0;
          z = z + w[k][i][j];
        }
      }
    }
  }
};

}  // namespace

double KirkwoodPearsonBound(const std::int32_t* table) {
  const KirkwoodFit fit(table);
  if (!(fit.samples > 0.0)) return 0.0;
  double t = 0.0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double n = fit.n[k][i][j];
        if (n > 0.0) t = t + (n * n) / fit.w[k][i][j];
      }
    }
  }
  return 2.0 * ((fit.z * t) / fit.samples - fit.samples);
}

double KirkwoodLikelihoodBound(const std::int32_t* table) {
  const KirkwoodFit fit(table);
  if (!(fit.samples > 0.0)) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double n = fit.n[k][i][j];
        if (n > 0.0) sum = sum + n * std::log((n * fit.z) / (fit.w[k][i][j] * fit.samples));
      }
    }
  }
  return 2.0 * sum;
}

DegreesRange InteractionDegreesRange(int filled) {
  constexpr DegreesRange kRange[10] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 4}};
  return filled >= 0 && filled <= 9 ? kRange[filled] : DegreesRange{0, 4};
}

InteractionCut InteractionCut::OfPValue(double pThreshold) {
  std::array<double, kDegrees> cuts;
  // A table of no degrees of freedom has p = 1.
  cuts[0] = pThreshold >= 1.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (int df = 1; df < kDegrees; ++df) {
    if (!(pThreshold < 1.0)) {
      cuts[df] = -std::numeric_limits<double>::infinity();
    } else if (!(pThreshold > 0.0)) {
      cuts[df] = std::numeric_limits<double>::infinity();
    } else {
      cuts[df] = UpperTailQuantile(std::log(pThreshold), df) * (1.0 - 1e-9);
    }
  }
  return InteractionCut(cuts);
}

InteractionCut InteractionCut::OfStatistic(double cut) {
  std::array<double, kDegrees> cuts;
  cuts.fill(cut);
  cuts[0] = cut <= 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return InteractionCut(cuts);
}

bool InteractionCut::MayMeet(const std::int32_t* table) const {
  double samples = 0.0;
  for (int c = 0; c < kPairTableSize; ++c) samples += static_cast<double>(table[c]);
  double lowest = cuts_[0];
  for (int df = 1; df < kDegrees; ++df) lowest = std::min(lowest, cuts_[df]);
  if (!(lowest > -std::numeric_limits<double>::infinity())) return true;
  // Cheapest first: the Pearson form against the lowest cut, then against the table's own
  // degrees of freedom, then the likelihood form.
  const double pearson = KirkwoodPearsonBound(table);
  if (pearson < lowest - MarginFor(samples, lowest)) return false;
  const double cut = cuts_[static_cast<std::size_t>(InteractionDegreesOfFreedom(table))];
  const double margin = MarginFor(samples, cut);
  if (pearson < cut - margin) return false;
  return !(KirkwoodLikelihoodBound(table) < cut - margin);
}

std::array<double, 9> InteractionCut::FullStatisticCuts(std::int32_t samples) const {
  std::array<double, 9> cuts;
  for (int df = 0; df < 9; ++df) {
    const DegreesRange range = InteractionDegreesRange(df + 1);
    double cut = cuts_[static_cast<std::size_t>(range.fewest)];
    for (int d = range.fewest + 1; d <= range.most; ++d) cut = std::min(cut, cuts_[static_cast<std::size_t>(d)]);
    cuts[df] = std::isnan(cut) ? -std::numeric_limits<double>::infinity()
                               : cut - MarginFor(static_cast<double>(samples), cut);
  }
  return cuts;
}

}  // namespace pairscreen
