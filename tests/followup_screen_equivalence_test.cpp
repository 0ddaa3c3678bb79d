// Without covariates the follow-up's factor models are saturated logistic models, whose
// deviance differences are the screen's log-linear statistics. The screen's
// ComputePairStatistics is the independent reference here, and the screen's
// ComputeInteraction (the limit of a Newton fit of the table) for the test of no three-way
// interaction, on random tables with empty cells, empty rows, cells of only cases or only
// controls, and missing genotypes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/interaction_statistic.h"
#include "core/statistics.h"
#include "followup/pair_followup.h"
#include "core/genotype_types.h"

namespace pairscreen {
namespace {

struct PairSample {
  std::vector<std::uint8_t> phenotype, codesA, codesB;
};

// Genotype frequencies with some genotypes absent; per joint cell a case probability
// that is sometimes 0 or 1, so that the cell holds only controls or only cases.
PairSample RandomPairSample(std::mt19937_64& random) {
  std::uniform_int_distribution<int> sizes(15, 600);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto frequencies = [&]() {
    std::vector<double> f(3);
    for (double& x : f) x = unit(random) < 0.2 ? 0.0 : unit(random);
    if (f[0] + f[1] + f[2] == 0.0) f[1] = 1.0;
    return f;
  };
  const std::vector<double> fa = frequencies(), fb = frequencies();
  std::discrete_distribution<int> genotypeA(fa.begin(), fa.end()), genotypeB(fb.begin(), fb.end());
  double caseProbability[3][3];
  for (auto& row : caseProbability) {
    for (double& p : row) {
      const double u = unit(random);
      p = u < 0.15 ? 0.0 : u < 0.3 ? 1.0 : unit(random);
    }
  }
  const double missingRate = unit(random) < 0.5 ? 0.0 : 0.1 * unit(random);
  PairSample s;
  const int n = sizes(random);
  for (int i = 0; i < n; ++i) {
    const int a = genotypeA(random), b = genotypeB(random);
    s.phenotype.push_back(unit(random) < caseProbability[a][b] ? 1 : 0);
    s.codesA.push_back(unit(random) < missingRate ? 3 : a);
    s.codesB.push_back(unit(random) < missingRate ? 3 : b);
  }
  return s;
}

// The screen's table and GenotypeCounts records of the samples called for both SNPs.
PairStatistics ScreenStatistics(const PairSample& s, std::int32_t& called, PairTable& table) {
  std::fill(std::begin(table), std::end(table), 0);
  std::int32_t countsA[kGenotypeCountsSize] = {}, countsB[kGenotypeCountsSize] = {};
  std::int32_t groupSize[2] = {};
  for (std::size_t i = 0; i < s.phenotype.size(); ++i) {
    if (s.codesA[i] > 2 || s.codesB[i] > 2) continue;
    const int k = s.phenotype[i] ? kCaseGroup : kControlGroup;
    ++table[PairCell(k, s.codesA[i], s.codesB[i])];
    ++countsA[s.codesA[i]], ++countsA[GenotypeCountPosition(s.codesA[i], k)];
    ++countsB[s.codesB[i]], ++countsB[GenotypeCountPosition(s.codesB[i], k)];
    ++groupSize[k];
  }
  called = groupSize[0] + groupSize[1];
  return ComputePairStatistics(table, countsA, countsB, groupSize[0], groupSize[1], called);
}

bool Close(double actual, double expected) {
  return std::fabs(actual - expected) <= 1e-6 * std::max(1.0, std::fabs(expected));
}

TEST(FollowupScreenEquivalence, SaturatedModelsGiveTheScreenStatistics) {
  std::mt19937_64 random(20240611);
  int separatedTables = 0, emptyRowTables = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const PairSample s = RandomPairSample(random);
    std::int32_t called = 0;
    PairTable table;
    const PairStatistics screen = ScreenStatistics(s, called, table);
    if (called == 0) continue;
    FollowupData data;
    data.covariates.resize(static_cast<Eigen::Index>(s.phenotype.size()), 0);
    data.phenotype = s.phenotype;
    const PairFollowup f = FitPair(data, s.codesA.data(), s.codesB.data());
    SCOPED_TRACE("trial " + std::to_string(trial) + ", note '" + f.note + "'");
    ASSERT_EQ(f.nAdjusted, called);
    EXPECT_PRED2(Close, f.partialA, screen.partialA);
    EXPECT_PRED2(Close, f.partialB, screen.partialB);
    EXPECT_PRED2(Close, f.full, screen.full);
    EXPECT_FALSE(std::isnan(f.logPFull));
    // The additive model's separation that no pure genotype explains (empty cells that
    // split the cases from the controls) the logistic fit cannot reach; without
    // covariates the follow-up then takes the screen's limit; elsewhere its own fit is checked.
    const InteractionTest interaction = ComputeInteraction(table);
    EXPECT_EQ(f.dfInteraction, interaction.df);
    EXPECT_PRED2(Close, f.interaction, interaction.statistic);

    // How often the hard cases came up, so that the test shows it covered them.
    std::int64_t cases[9] = {}, total[9] = {}, rowA[3] = {};
    for (std::size_t i = 0; i < s.phenotype.size(); ++i) {
      if (s.codesA[i] > 2 || s.codesB[i] > 2) continue;
      ++total[3 * s.codesA[i] + s.codesB[i]], cases[3 * s.codesA[i] + s.codesB[i]] += s.phenotype[i];
      ++rowA[s.codesA[i]];
    }
    for (int c = 0; c < 9; ++c) {
      if (total[c] > 1 && (cases[c] == 0 || cases[c] == total[c])) {
        ++separatedTables;
        break;
      }
    }
    emptyRowTables += rowA[0] == 0 || rowA[1] == 0 || rowA[2] == 0;
  }
  EXPECT_GT(separatedTables, 1000);
  EXPECT_GT(emptyRowTables, 300);
}

}  // namespace
}  // namespace pairscreen
