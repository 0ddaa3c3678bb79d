// Degrees of freedom of marginal and pair tables (hand-counted), and chi-square tails
// against values computed with R.

#include "core/chi_square.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pairscreen {
namespace {

// A pair table from the cells that hold samples: {group, genotype A, genotype B, count}.
struct FilledCell {
  int k, i, j;
  std::int32_t count;
};

std::vector<std::int32_t> TableOf(const std::vector<FilledCell>& cells) {
  std::vector<std::int32_t> table(18, 0);
  for (const FilledCell& c : cells) table[c.k * 9 + c.i * 3 + c.j] = c.count;
  return table;
}

std::vector<std::int32_t> FullTable() {
  std::vector<std::int32_t> table(18);
  for (int cell = 0; cell < 18; ++cell) table[cell] = cell + 1;
  return table;
}

TEST(MarginalDegreesOfFreedom, CountsOnlyFilledRowsAndColumns) {
  struct Case {
    std::string name;
    std::int32_t cases[3];
    std::int32_t controls[3];
    int df;
  };
  const std::vector<Case> cases = {
      {"every cell filled", {1, 2, 3}, {4, 5, 6}, 2},
      {"genotype 2 absent", {7, 2, 0}, {4, 5, 0}, 1},
      {"genotype 1 absent in one group only", {7, 0, 3}, {4, 5, 6}, 2},
      {"genotypes split between groups", {5, 0, 0}, {0, 5, 0}, 1},
      {"monomorphic SNP", {0, 9, 0}, {0, 4, 0}, 0},
      {"no controls", {1, 2, 3}, {0, 0, 0}, 0},
      {"empty table", {0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarginalDegreesOfFreedom(c.cases, c.controls), c.df) << c.name;
  }
}

TEST(PairDegrees, CountsFilledRowsAndColumnsOfEachTest) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> table;
    PairDegreesOfFreedom df;
  };
  std::vector<std::int32_t> secondSnpLacksGenotype2 = FullTable();
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i) secondSnpLacksGenotype2[k * 9 + i * 3 + 2] = 0;
  std::vector<std::int32_t> stratumWithoutControls = FullTable();
  for (int i = 0; i < 3; ++i) stratumWithoutControls[9 + i * 3 + 0] = 0;
  std::vector<std::int32_t> casesOnly = FullTable();
  for (int cell = 9; cell < 18; ++cell) casesOnly[cell] = 0;
  std::vector<std::int32_t> firstSnpMonomorphic(18, 0);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j) firstSnpMonomorphic[k * 9 + j] = 3 + k + j;

  const std::vector<Case> cases = {
      // 2 x 3 per stratum: 2 each; group by 9 joint genotypes: 8.
      {"every cell filled", FullTable(), {6, 6, 8}},
      {"empty table", std::vector<std::int32_t>(18, 0), {0, 0, 0}},
      {"one sample", TableOf({{0, 1, 2, 1}}), {0, 0, 0}},
      {"cases only", casesOnly, {0, 0, 0}},
      // Strata j = 0, 1 are 2 x 3 (2 each), j = 2 empty; strata i are 2 x 2 (1 each);
      // six joint genotypes: 5.
      {"second SNP lacks genotype 2", secondSnpLacksGenotype2, {4, 3, 5}},
      // Stratum j = 0 has one group (0); j = 1, 2 give 2 each. Strata i keep both groups
      // and three columns: 2 each. All nine joint genotypes hold samples: 8.
      {"a stratum without controls", stratumWithoutControls, {4, 6, 8}},
      // Within each j only genotype 0 of the first SNP: 0. Stratum i = 0 is 2 x 3: 2,
      // strata i = 1, 2 empty. Three joint genotypes: 2.
      {"first SNP monomorphic", firstSnpMonomorphic, {0, 2, 2}},
      // Two joint genotypes, one per group: 1 for the full test; every stratum holds a
      // single group.
      {"case and control on the diagonal", TableOf({{0, 0, 0, 4}, {1, 1, 1, 6}}), {0, 0, 1}},
      // Stratum j = 0: both groups, one column (i = 0): 0; stratum j = 1: one group: 0.
      // Stratum i = 0: both groups, columns j = 0, 1: 1. Joint genotypes (0,0), (0,1): 1.
      {"one column with two groups",
       TableOf({{0, 0, 0, 3}, {1, 0, 0, 4}, {1, 0, 1, 2}}),
       {0, 1, 1}},
  };
  for (const Case& c : cases) {
    const PairDegreesOfFreedom df = PairDegrees(c.table.data());
    EXPECT_EQ(df.partialA, c.df.partialA) << c.name;
    EXPECT_EQ(df.partialB, c.df.partialB) << c.name;
    EXPECT_EQ(df.full, c.df.full) << c.name;
    EXPECT_EQ(FullDegreesOfFreedom(c.table.data()), c.df.full) << c.name;
  }
}

// The mask form of the rule (the stratified screen's filter) agrees with the table form
// on every pattern of occupied cells of the two groups.
TEST(PairDegrees, TheMaskFormAgreesOnEveryPatternOfOccupiedCells) {
  std::vector<std::int32_t> table(18);
  for (unsigned pattern = 0; pattern < (1u << 18); ++pattern) {
    for (int cell = 0; cell < 18; ++cell) table[cell] = static_cast<std::int32_t>((pattern >> cell) & 1) * (1 + cell % 3);
    const PairDegreesOfFreedom want = PairDegrees(table.data());
    const PairDegreesOfFreedom got = PairDegreesOfOccupied(pattern & 0x1ffu, pattern >> 9);
    ASSERT_EQ(got.partialA, want.partialA) << pattern;
    ASSERT_EQ(got.partialB, want.partialB) << pattern;
    ASSERT_EQ(got.full, want.full) << pattern;
  }
}

TEST(LogUpperTail, MatchesR) {
  struct Case {
    double statistic;
    int df;
    double logP;
  };
  const std::vector<Case> cases = {
      {3.84, 1, -2.9948622271800254},  // pchisq(3.84, 1, lower.tail=FALSE, log.p=TRUE)
      {0.5, 1, -0.73501112983708439},  // pchisq(0.5, 1, lower.tail=FALSE, log.p=TRUE)
      {10, 2, -5},                     // pchisq(10, 2, lower.tail=FALSE, log.p=TRUE)
      {30, 2, -15},                    // pchisq(30, 2, lower.tail=FALSE, log.p=TRUE)
      {0.001, 3, -8.4079544047957383e-06},  // pchisq(0.001, 3, lower.tail=FALSE, log.p=TRUE)
      {12.5, 4, -4.2689985311334162},       // pchisq(12.5, 4, lower.tail=FALSE, log.p=TRUE)
      {40, 6, -14.601837298482248},         // pchisq(40, 6, lower.tail=FALSE, log.p=TRUE)
      {100, 6, -42.829111521487498},        // pchisq(100, 6, lower.tail=FALSE, log.p=TRUE)
      {15.5, 8, -2.9932941575225778},       // pchisq(15.5, 8, lower.tail=FALSE, log.p=TRUE)
      {60, 8, -21.486614046926718},         // pchisq(60, 8, lower.tail=FALSE, log.p=TRUE)
      {1e-6, 8, -2.6041656250002102e-27},   // pchisq(1e-6, 8, lower.tail=FALSE, log.p=TRUE)
      {300, 8, -136.73978781344124},        // pchisq(300, 8, lower.tail=FALSE, log.p=TRUE)
      // p below the double range (1e-308): only its logarithm exists.
      {2000, 8, -981.06549213528388},     // pchisq(2000, 8, lower.tail=FALSE, log.p=TRUE)
      {2000, 6, -986.87563662392699},     // pchisq(2000, 6, lower.tail=FALSE, log.p=TRUE)
      {5000, 1, -2504.4845878484507},     // pchisq(5000, 1, lower.tail=FALSE, log.p=TRUE)
      {100000, 8, -49969.332364615395},   // pchisq(1e5, 8, lower.tail=FALSE, log.p=TRUE)
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(LogUpperTail(c.statistic, c.df), c.logP)
        << "statistic " << c.statistic << " df " << c.df;
  }
}

TEST(LogUpperTail, DegenerateStatisticsAndDegrees) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(LogUpperTail(nan, 8)));
  EXPECT_TRUE(std::isnan(LogUpperTail(-nan, 0)));
  EXPECT_EQ(LogUpperTail(12.0, 0), 0.0);     // nothing to test: p = 1
  EXPECT_EQ(LogUpperTail(-1e-12, 8), 0.0);   // rounding residue below zero
  EXPECT_EQ(LogUpperTail(-0.0, 1), 0.0);
  EXPECT_EQ(LogUpperTail(0.0, 8), 0.0);
  EXPECT_EQ(LogUpperTail(inf, 8), -inf);
}

TEST(UpperTailQuantile, MatchesR) {
  // qchisq(-20, 8, lower.tail=FALSE, log.p=TRUE)
  EXPECT_DOUBLE_EQ(UpperTailQuantile(-20, 8), 56.699272982767987);
  // qchisq(-1000, 6, lower.tail=FALSE, log.p=TRUE)
  EXPECT_DOUBLE_EQ(UpperTailQuantile(-1000, 6), 2026.3009338338841);
  // qchisq(log(0.05), 2, lower.tail=FALSE, log.p=TRUE)
  EXPECT_DOUBLE_EQ(UpperTailQuantile(std::log(0.05), 2), 5.991464547107979);
}

TEST(BonferroniThreshold, DividesAlphaByTests) {
  EXPECT_DOUBLE_EQ(BonferroniThreshold(1e6), 5e-8);
  EXPECT_DOUBLE_EQ(BonferroniThreshold(4950, 0.01), 0.01 / 4950);
  EXPECT_DOUBLE_EQ(BonferroniThreshold(1), 0.05);
}

}  // namespace
}  // namespace pairscreen
