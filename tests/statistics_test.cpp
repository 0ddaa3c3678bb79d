// The marginal statistic, the three pair statistics, and the gate and record rules that
// decide which pairs are tested and which are recorded.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/statistics.h"
#include "screen/association_list.h"
#include "screen/record_rule.h"
#include "reference_statistics.h"

namespace pairscreen {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The independent reference: G = 2 * sum O ln(O/E) in long double.
using Table = testing_support::GenotypeTable;
using testing_support::ReferencePairStatistics;
using Reference = testing_support::ReferenceStatistics;

// ---- The program's inputs built from a table ------------------------------------------------

struct ProgramInputs {
  std::int32_t table[kPairTableSize];
  std::int32_t countsA[kGenotypeCountsSize] = {};
  std::int32_t countsB[kGenotypeCountsSize] = {};
  std::int32_t cases[2][3] = {};     // per SNP (0 = a, 1 = b): case counts of each genotype
  std::int32_t controls[2][3] = {};  // the same for controls
  std::int32_t ncase = 0, nctrl = 0, n = 0;
};

ProgramInputs InputsOf(const Table& t) {
  ProgramInputs in;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::int32_t o = static_cast<std::int32_t>(t.o[k][i][j]);
        in.table[k * 9 + i * 3 + j] = o;
        (k == 0 ? in.ncase : in.nctrl) += o;
        (k == 0 ? in.cases : in.controls)[0][i] += o;
        (k == 0 ? in.cases : in.controls)[1][j] += o;
      }
    }
  }
  in.n = in.ncase + in.nctrl;
  for (int g = 0; g < 3; ++g) {
    // Layout: totals of genotypes 0, 1, 2, then (cases, controls) of genotype 0, 1, 2.
    in.countsA[g] = in.cases[0][g] + in.controls[0][g];
    in.countsA[3 + 2 * g] = in.cases[0][g];
    in.countsA[4 + 2 * g] = in.controls[0][g];
    in.countsB[g] = in.cases[1][g] + in.controls[1][g];
    in.countsB[3 + 2 * g] = in.cases[1][g];
    in.countsB[4 + 2 * g] = in.controls[1][g];
  }
  return in;
}

PairStatistics ProgramPairStatistics(const ProgramInputs& in) {
  return ComputePairStatistics(in.table, in.countsA, in.countsB, in.ncase, in.nctrl, in.n);
}

double ProgramMarginal(const std::int32_t cases[3], const std::int32_t controls[3]) {
  const std::int32_t ncase = cases[0] + cases[1] + cases[2];
  const std::int32_t n = ncase + controls[0] + controls[1] + controls[2];
  double hx = 0.0, hxy = 0.0;
  AccumulateGenotypeEntropies(cases, controls, n, hx, hxy);
  return MarginalStatistic(hx, hxy, PhenotypeEntropy(ncase, n), n);
}

std::string Fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

void ExpectClose(double actual, long double expected, double relative, const char* what) {
  const long double tolerance = relative * std::fmax(1.0, std::fabs(static_cast<double>(expected)));
  EXPECT_NEAR(actual, static_cast<double>(expected), static_cast<double>(tolerance)) << what;
}

// ---- Marginal statistic ---------------------------------------------------------------------

TEST(MarginalStatisticTest, Examples) {
  const struct {
    const char* name;
    std::int32_t cases[3];
    std::int32_t controls[3];
    const char* printed;
  } cases[] = {
      // Two cases with genotype 0, two controls with genotype 2: 8 ln 2.
      {"separated", {2, 0, 0}, {0, 0, 2}, "5.545177"},
      // Cases with genotypes 0, 1, 2; controls with 0, 0, 1.
      {"mixed", {1, 1, 1}, {2, 1, 0}, "1.726092"},
      // Cases with genotypes 0, 0, 1; controls with 2, 2: 6 ln(5/3) + 4 ln(5/2).
      {"three cases, two controls", {2, 1, 0}, {0, 0, 2}, "6.730117"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fixed(ProgramMarginal(c.cases, c.controls)), c.printed);
  }
}

// The same genotype split in both groups carries no signal; the value is zero up to
// rounding (its printed sign may be either).
TEST(MarginalStatisticTest, BalancedSplitIsZero) {
  const std::int32_t split[3] = {3, 2, 1};
  EXPECT_NEAR(ProgramMarginal(split, split), 0.0, 1e-12);
}

TEST(MarginalStatisticTest, EmptyGroupGivesNotANumber) {
  const std::int32_t some[3] = {2, 1, 0};
  const std::int32_t none[3] = {0, 0, 0};
  EXPECT_TRUE(std::isnan(ProgramMarginal(none, some)));
  EXPECT_TRUE(std::isnan(ProgramMarginal(some, none)));
}

// ---- Pair statistics ------------------------------------------------------------------------

// An 80-case, 80-control table; the values below were computed separately.
Table HandTable() {
  Table t;
  const std::int32_t cases[3][3] = {{20, 5, 2}, {4, 25, 6}, {1, 3, 14}};
  const std::int32_t controls[3][3] = {{4, 18, 6}, {16, 5, 12}, {7, 10, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      t.o[0][i][j] = cases[i][j];
      t.o[1][i][j] = controls[i][j];
    }
  }
  return t;
}

TEST(PairStatisticsTest, HandComputedTable) {
  const ProgramInputs in = InputsOf(HandTable());
  const PairStatistics s = ProgramPairStatistics(in);
  EXPECT_EQ(Fixed(s.partialA), "64.831055");
  EXPECT_EQ(Fixed(s.partialB), "64.899226");
  EXPECT_EQ(Fixed(s.full), "65.003271");
  EXPECT_EQ(Fixed(ProgramMarginal(in.cases[0], in.controls[0])), "0.104045");
  EXPECT_EQ(Fixed(ProgramMarginal(in.cases[1], in.controls[1])), "0.172216");
  const Reference r = ReferencePairStatistics(HandTable());
  ExpectClose(s.partialA, r.partialA, 1e-12, "partialA");
  ExpectClose(s.partialB, r.partialB, 1e-12, "partialB");
  ExpectClose(s.full, r.full, 1e-12, "full");
}

// A genotype that no sample carries at a SNP gives zero expected values; those cells are
// skipped and the statistics are those of the table without that genotype.
TEST(PairStatisticsTest, AbsentGenotypeIsLeftOut) {
  const struct {
    const char* name;
    bool dropA;  // genotype 2 of SNP a absent (else genotype 2 of SNP b)
  } cases[] = {{"SNP a lacks genotype 2", true}, {"SNP b lacks genotype 2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = HandTable();
    for (int k = 0; k < 2; ++k) {
      for (int x = 0; x < 3; ++x) {
        (c.dropA ? t.o[k][2][x] : t.o[k][x][2]) = 0;
      }
    }
    const ProgramInputs in = InputsOf(t);
    ASSERT_EQ((c.dropA ? in.countsA : in.countsB)[2], 0);
    const PairStatistics s = ProgramPairStatistics(in);

    // The reduced 2 x 3 x 2 (or 2 x 2 x 3) table, summed directly.
    long double groupSize[2] = {}, cellTotal[3][3] = {}, countA[2][3] = {}, countB[2][3] = {};
    const int rowsA = c.dropA ? 2 : 3, columnsB = c.dropA ? 3 : 2;
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < rowsA; ++i) {
        for (int j = 0; j < columnsB; ++j) {
          groupSize[k] += t.o[k][i][j];
          cellTotal[i][j] += t.o[k][i][j];
          countA[k][i] += t.o[k][i][j];
          countB[k][j] += t.o[k][i][j];
        }
      }
    }
    const long double n = groupSize[0] + groupSize[1];
    long double partialA = 0, partialB = 0, full = 0;
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < rowsA; ++i) {
        for (int j = 0; j < columnsB; ++j) {
          const long double o = t.o[k][i][j];
          if (o == 0) continue;
          partialA += o * std::log(o * (countB[0][j] + countB[1][j]) / (countB[k][j] * cellTotal[i][j]));
          partialB += o * std::log(o * (countA[0][i] + countA[1][i]) / (countA[k][i] * cellTotal[i][j]));
          full += o * std::log(o * n / (groupSize[k] * cellTotal[i][j]));
        }
      }
    }
    ASSERT_TRUE(std::isfinite(s.partialA) && std::isfinite(s.partialB) && std::isfinite(s.full));
    ExpectClose(s.partialA, 2 * partialA, 1e-12, "partialA");
    ExpectClose(s.partialB, 2 * partialB, 1e-12, "partialB");
    ExpectClose(s.full, 2 * full, 1e-12, "full");
  }
}

// For well-formed tables the full statistic splits into a partial one and the other SNP's
// marginal: full - partialA = M(b), full - partialB = M(a); and the full statistic
// computed alone is the same.
TEST(PairStatisticsTest, FullSplitsIntoPartialAndMarginalOnRandomTables) {
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    Table t;
    const int scale = 1 + static_cast<int>(random() % 200);
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          // About a quarter of the cells empty.
          t.o[k][i][j] = random() % 4 == 0 ? 0 : static_cast<std::int32_t>(random() % scale);
        }
      }
    }
    t.o[0][round % 3][(round / 3) % 3] += 1;  // both groups hold a sample
    t.o[1][(round / 9) % 3][round % 3] += 1;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const ProgramInputs in = InputsOf(t);
    const PairStatistics s = ProgramPairStatistics(in);
    // The full statistic alone must be the very same number.
    ASSERT_EQ(ComputeFullStatistic(in.table, in.ncase, in.nctrl, in.n), s.full);
    const double marginalA = ProgramMarginal(in.cases[0], in.controls[0]);
    const double marginalB = ProgramMarginal(in.cases[1], in.controls[1]);
    const double tolerance = 1e-9 * std::fmax(1.0, std::fabs(s.full));
    ASSERT_NEAR(s.full - s.partialA, marginalB, tolerance);
    ASSERT_NEAR(s.full - s.partialB, marginalA, tolerance);
    const Reference r = ReferencePairStatistics(t);
    ExpectClose(s.partialA, r.partialA, 1e-9, "partialA");
    ExpectClose(s.partialB, r.partialB, 1e-9, "partialB");
    ExpectClose(s.full, r.full, 1e-9, "full");
    ExpectClose(marginalA, r.marginalA, 1e-9, "marginal of a");
    ExpectClose(marginalB, r.marginalB, 1e-9, "marginal of b");
    if (HasFailure()) break;
  }
}

// ---- Gate and record rule ---------------------------------------------------------------------

TEST(ScreeningRulesTest, MarginalGateIsStrictAndRejectsNotANumber) {
  const double below = std::nextafter(30.0, 0.0);
  const struct {
    double a, b;
    bool passes;
  } cases[] = {
      {0.0, 0.0, true},     {below, below, true}, {30.0, 0.0, false}, {0.0, 30.0, false},
      {30.0, 30.0, false},  {31.0, 1.0, false},   {kNaN, 1.0, false}, {1.0, kNaN, false},
      {kNaN, kNaN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassesMarginalGate(c.a, c.b), c.passes) << c.a << ", " << c.b;
  }
}

TEST(ScreeningRulesTest, RecordRuleIsStrictAndRejectsNotANumber) {
  const double above40 = std::nextafter(40.0, 100.0);
  const double above60 = std::nextafter(60.0, 100.0);
  const struct {
    PairStatistics s;
    bool recorded;
  } cases[] = {
      {{40.0, 40.0, 60.0}, false},     {{0.0, 0.0, 0.0}, false},
      {{above40, 0.0, 0.0}, true},     {{0.0, above40, 0.0}, true},
      {{0.0, 0.0, above60}, true},     {{59.0, 59.0, 60.0}, true},
      {{39.0, 39.0, 59.9}, false},     {{kNaN, kNaN, kNaN}, false},
      {{kNaN, 41.0, kNaN}, true},      {{kNaN, kNaN, 61.0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeetsRecordRule(c.s), c.recorded)
        << c.s.partialA << ", " << c.s.partialB << ", " << c.s.full;
  }
}

}  // namespace
}  // namespace pairscreen
