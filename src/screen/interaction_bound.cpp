// The interaction bound and why a pair it rules out never has a computed INTERACTION at
// or above the cut.
//
// 1. In real arithmetic. For a table n(d, a, b) with N samples, the Kirkwood superposition
//    fit w(d, a, b) = n(d,a,.) n(d,.,b) n(.,a,b) / (n(d,.,.) n(.,a,.) n(.,.,b)), scaled to
//    m* = w N / Z with Z = sum w, has log m* a sum of two-way terms: it lies in (the
//    closure of) the model of no three-way interaction, whose infimum of
//    2 sum n ln(n / m) over the model is INTERACTION. m* > 0 wherever n > 0 (every margin
//    of such a cell is positive). With P = n / N and Q = m* / N, both summing to 1,
//    Jensen's inequality and ln x <= x - 1 give
//        INTERACTION <= 2 N sum P ln(P / Q) <= 2 N ln(sum P^2 / Q) <= 2 N (sum P^2 / Q - 1)
//                     = 2 (Z T / N - N),   T = sum over n > 0 of n^2 / w.
// 2. Rounding of the bound. Every count and margin is an integer below 2^31, exact in
//    doubles. Each w is 4 products and a division: within (1 + u)^5 of its value, u = 2^-53;
//    each n^2 / w two more operations; T and Z sum at most 18 positive terms (17 more
//    roundings each); then Z T / N two more and the subtraction of N one. So the computed
//    bound B' satisfies |B' - B| <= 2 (52 u (Z T / N) + u |B / 2|) <= 128 u (N + B)
//    <= 1.5e-14 (N + B), as Z T / N = N + B / 2.
// 3. The computed exact statistic. ComputeInteraction stops its Newton steps when a step
//    lowers the deviance by less than 1e-10 in the quadratic regime, so it stays within
//    1e-9 of the real minimum (the fixture from R agrees within 1e-8), and each of its at
//    most 18 deviance terms y (ln(y / t) + softplus(-eta)) rounds by at most 40 u y: the
//    computed INTERACTION is at most the real one + 1e-9 + 720 u N.
// 4. The decision. MayMeet rules a pair out when B' < cut - margin, margin = 1e-6 +
//    1e-11 N + 1e-9 |cut|. Then real INTERACTION <= B <= B' + 1.5e-14 (N + B) < cut -
//    1e-6 - 1e-11 N + 1.5e-14 N + 1.5e-14 cut, and the computed statistic is below that
//    + 1e-9 + 8e-14 N, which is below the cut. A not-a-number bound is kept.
// 5. The first filter. INTERACTION is at most the full statistic in real arithmetic (the
//    model of no three-way interaction contains the model of independence of the group
//    from the genotype pair), so a first filter that rules a pair out only when its real
//    full statistic is below FullStatisticCut(n) = cut - margin(n), n the run's samples
//    (at least any pair's), also keeps every pair the
//    interaction may want: the pair filter's argument bounds the real full statistic.

#include "screen/interaction_bound.h"

#include <cmath>
#include <limits>

#include "core/genotype_types.h"

namespace pairscreen {
namespace {

constexpr double kFitMargin = 1e-6;
constexpr double kPerSampleMargin = 1e-11;
constexpr double kRelativeMargin = 1e-9;

double MarginFor(double samples, double cut) {
  return kFitMargin + kPerSampleMargin * samples + kRelativeMargin * std::fabs(cut);
}

}  // namespace

double KirkwoodPearsonBound(const std::int32_t* table) {
  double groupAB[2][3][3], da[2][3] = {}, db[2][3] = {}, ab[3][3] = {}, d[2] = {}, a[3] = {}, b[3] = {};
  double samples = 0.0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double n = static_cast<double>(table[PairCell(k, i, j)]);
        groupAB[k][i][j] = n;
        da[k][i] += n;
        db[k][j] += n;
        ab[i][j] += n;
        d[k] += n;
        a[i] += n;
        b[j] += n;
        samples += n;
      }
    }
  }
  if (!(samples > 0.0)) return 0.0;
  double z = 0.0, t = 0.0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double numerator = (da[k][i] * db[k][j]) * ab[i][j];
        if (!(numerator > 0.0)) continue;
        const double w = numerator / ((d[k] * a[i]) * b[j]);
        z = z + w;
        const double n = groupAB[k][i][j];
        if (n > 0.0) t = t + (n * n) / w;
      }
    }
  }
  return 2.0 * ((z * t) / samples - samples);
}

bool InteractionCut::MayMeet(const std::int32_t* table) const {
  if (!(cut_ > -std::numeric_limits<double>::infinity())) return true;
  double samples = 0.0;
  for (int c = 0; c < kPairTableSize; ++c) samples += static_cast<double>(table[c]);
  const double bound = KirkwoodPearsonBound(table);
  return !(bound < cut_ - MarginFor(samples, cut_));
}

double InteractionCut::FullStatisticCut(std::int32_t samples) const {
  if (std::isnan(cut_)) return -std::numeric_limits<double>::infinity();
  return cut_ - MarginFor(static_cast<double>(samples), cut_);
}

}  // namespace pairscreen
