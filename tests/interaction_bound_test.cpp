// The interaction bound against the exact statistic: no table whose computed INTERACTION
// meets the cut is ruled out, with the cut set right at each table's own statistic, on
// random, sparse, one-group and one-genotype tables with and without interaction; the
// first filter's cut on the full statistic never exceeds a kept table's full statistic;
// and the bound rules out nearly every table of no interaction at the screen's cut.

#include "screen/interaction_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/interaction_statistic.h"
#include "core/statistics.h"
#include "screen/record_rule.h"

namespace pairscreen {
namespace {

using Table = std::array<std::int32_t, kPairTableSize>;

enum class Kind { kNull, kInteracting, kSparse, kOneGroup, kOneGenotype };

// Samples drawn from per-cell probabilities: independent genotypes of given frequencies,
// a risk per joint genotype (additive on the logit scale for kNull, with a product term
// otherwise), and the kind's restrictions.
Table DrawTable(std::mt19937_64& rng, Kind kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int samples = std::uniform_int_distribution<int>(kind == Kind::kSparse ? 2 : 50, kind == Kind::kSparse ? 60 : 6000)(rng);
  const double qa = 0.02 + 0.48 * u(rng), qb = 0.02 + 0.48 * u(rng);
  const double fa[3] = {(1 - qa) * (1 - qa), 2 * qa * (1 - qa), qa * qa};
  const double fb[3] = {(1 - qb) * (1 - qb), 2 * qb * (1 - qb), qb * qb};
  const double base = -1.0 + 2.0 * u(rng), effectA = u(rng) - 0.5, effectB = u(rng) - 0.5;
  const double product = kind == Kind::kNull ? 0.0 : 2.0 * (u(rng) - 0.5);
  std::array<double, kPairTableSize> w{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (kind == Kind::kOneGenotype && i > 0) continue;
      const double risk = 1.0 / (1.0 + std::exp(-(base + effectA * i + effectB * j + product * i * j)));
      const double cell = fa[i] * fb[j];
      w[PairCell(0, i, j)] = cell * risk;
      w[PairCell(1, i, j)] = kind == Kind::kOneGroup ? 0.0 : cell * (1 - risk);
    }
  }
  std::discrete_distribution<int> draw(w.begin(), w.end());
  Table t{};
  for (int s = 0; s < samples; ++s) ++t[static_cast<std::size_t>(draw(rng))];
  return t;
}

TEST(InteractionBoundTest, NoTableMeetingTheCutIsRuledOut) {
  std::mt19937_64 rng(2222);
  const Kind kinds[] = {Kind::kNull, Kind::kInteracting, Kind::kSparse, Kind::kOneGroup, Kind::kOneGenotype};
  for (const Kind kind : kinds) {
    for (int trial = 0; trial < 4000; ++trial) {
      const Table t = DrawTable(rng, kind);
      const InteractionTest exact = ComputeInteraction(t.data());
      // The cut right at the table's statistic: the table meets it and must be kept.
      EXPECT_TRUE(InteractionCut::OfStatistic(exact.statistic).MayMeet(t.data()))
          << static_cast<int>(kind) << " " << trial;
      // And the p-value cut right at the table's p-value.
      const double p = std::exp(LogUpperTail(exact.statistic, exact.df));
      EXPECT_TRUE(InteractionCut::OfPValue(p).MayMeet(t.data())) << static_cast<int>(kind) << " " << trial;
      EXPECT_GE(KirkwoodLikelihoodBound(t.data()) + 1e-6, exact.statistic);
      EXPECT_GE(KirkwoodPearsonBound(t.data()) + 1e-6, KirkwoodLikelihoodBound(t.data()));
      const PairMargins m = MarginsOfTable(t.data());
      if (m.ncase > 0 && m.nctrl > 0) {
        const double full = ComputeFullStatistic(t.data(), m.ncase, m.nctrl, m.n);
        const int fullDf = FullDegreesOfFreedom(t.data());
        EXPECT_LE(InteractionCut::OfPValue(p).FullStatisticCuts(m.n)[static_cast<std::size_t>(fullDf)], full + 1e-9)
            << static_cast<int>(kind) << " " << trial;
        EXPECT_LE(exact.df, InteractionDegreesRange(fullDf + 1).most);
        EXPECT_GE(exact.df, InteractionDegreesRange(fullDf + 1).fewest);
      }
    }
  }
}

TEST(InteractionBoundTest, RulesOutNearlyEveryTableOfNoInteraction) {
  std::mt19937_64 rng(22);
  // The Bonferroni cut of 2 x 10^8 pairs at four degrees of freedom.
  const InteractionCut cut = InteractionCut::OfPValue(0.05 / 2e8);
  int kept = 0;
  constexpr int kTrials = 20000;
  for (int trial = 0; trial < kTrials; ++trial) {
    const Table t = DrawTable(rng, Kind::kNull);
    if (cut.MayMeet(t.data())) ++kept;
  }
  EXPECT_LT(kept, kTrials / 1000);
}

}  // namespace
}  // namespace pairscreen
