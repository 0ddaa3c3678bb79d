// Pairs whose models lose columns or have no maximum: a covariate in the span of a
// factor, a covariate that separates the phenotype, and no sample left for the pair.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

struct Sample {
  std::vector<std::uint8_t> phenotype, codesA, codesB;
};

Sample RandomSample(int n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::binomial_distribution<int> genotype(2, 0.4);
  std::bernoulli_distribution caseDraw(0.45);
  Sample s;
  for (int i = 0; i < n; ++i) {
    s.codesA.push_back(static_cast<std::uint8_t>(genotype(random)));
    s.codesB.push_back(static_cast<std::uint8_t>(genotype(random)));
    s.phenotype.push_back(caseDraw(random));
  }
  return s;
}

FollowupData DataWith(const Sample& s, const std::vector<double>& covariate) {
  FollowupData data;
  data.phenotype = s.phenotype;
  if (!covariate.empty()) {
    data.covariates = Eigen::Map<const Eigen::VectorXd>(covariate.data(), static_cast<Eigen::Index>(covariate.size()));
    data.covariateNames = {"x"};
  } else {
    data.covariates.resize(static_cast<Eigen::Index>(s.phenotype.size()), 0);
  }
  return data;
}

// A covariate equal to the allele count of A lies in the span of A's levels, and of a in
// the 1-df models: those models drop it as aliased, and every statistic whose models all
// hold A must equal the one without the covariate.
TEST(FollowupPair, CovariateInTheSpanOfAFactorIsAliased) {
  const Sample s = RandomSample(400, 3);
  const std::vector<double> alleleCountOfA(s.codesA.begin(), s.codesA.end());
  const PairFollowup with = FitPair(DataWith(s, alleleCountOfA), s.codesA.data(), s.codesB.data());
  const PairFollowup without = FitPair(DataWith(s, {}), s.codesA.data(), s.codesB.data());
  EXPECT_EQ(with.note, "");
  EXPECT_NEAR(with.partialB, without.partialB, 1e-8 * std::max(1.0, without.partialB));
  EXPECT_NEAR(with.logPInteraction, without.logPInteraction, 1e-8);
  EXPECT_NEAR(with.interactionOddsRatio, without.interactionOddsRatio, 1e-8);
  EXPECT_NEAR(with.interactionStandardError, without.interactionStandardError, 1e-8);
  EXPECT_GT(std::fabs(with.full - without.full), 1e-3);  // the covariate does take part
}

TEST(FollowupPair, SeparatingCovariateGivesNaWithReason) {
  const Sample s = RandomSample(300, 4);
  std::vector<double> separating;
  for (std::size_t i = 0; i < s.phenotype.size(); ++i) separating.push_back(s.phenotype[i] + 0.01 * (i % 7));
  const PairFollowup f = FitPair(DataWith(s, separating), s.codesA.data(), s.codesB.data());
  EXPECT_TRUE(std::isnan(f.full));
  EXPECT_TRUE(std::isnan(f.partialA));
  EXPECT_TRUE(std::isnan(f.logPInteraction));
  EXPECT_NE(f.note.find("model C "), std::string::npos) << f.note;
  EXPECT_EQ(f.nAdjusted, 300);
}

TEST(FollowupPair, NoSampleCalledForBoth) {
  Sample s = RandomSample(50, 5);
  for (std::size_t i = 0; i < s.codesA.size(); ++i) (i % 2 ? s.codesA : s.codesB)[i] = 3;
  const PairFollowup f = FitPair(DataWith(s, {}), s.codesA.data(), s.codesB.data());
  EXPECT_EQ(f.nAdjusted, 0);
  EXPECT_TRUE(std::isnan(f.full));
  EXPECT_EQ(f.note, "no sample is called for both SNPs and has every covariate");
}

}  // namespace
}  // namespace pairscreen
