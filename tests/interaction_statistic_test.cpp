// The interaction statistic against R's glm on the committed fixture
// (tests/fixtures/interaction, made by make_expected.R): empty cells and genotypes,
// disconnected patterns, separation and its limit, one group, a table of called samples;
// and, on random tables, what the statistic must satisfy whatever its fit: it is nested
// in the partial and full tests, blind to which SNP is first and which group is the cases.

#include "core/interaction_statistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/genotype_types.h"
#include "core/statistics.h"

namespace pairscreen {
namespace {

using Table = std::array<std::int32_t, kPairTableSize>;

struct FixtureCase {
  std::string name;
  Table table;
  int df;
  double statistic;
};

std::vector<FixtureCase> ReadFixture() {
  std::ifstream in(std::string(FIXTURES_DIR) + "/interaction/expected.txt");
  std::vector<FixtureCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FixtureCase c;
    fields >> c.name;
    for (std::int32_t& cell : c.table) fields >> cell;
    fields >> c.df >> c.statistic;
    if (fields) cases.push_back(c);
  }
  return cases;
}

TEST(InteractionStatisticTest, MatchesGlmDeviancesOnTheFixture) {
  const std::vector<FixtureCase> cases = ReadFixture();
  ASSERT_GE(cases.size(), 40u);
  for (const FixtureCase& c : cases) {
    const InteractionTest test = ComputeInteraction(c.table.data());
    EXPECT_EQ(test.df, c.df) << c.name;
    EXPECT_EQ(InteractionDegreesOfFreedom(c.table.data()), c.df) << c.name;
    EXPECT_NEAR(test.statistic, c.statistic, 1e-6) << c.name;
    EXPECT_GE(test.statistic, 0.0) << c.name;
    if (c.df == 0) {
      EXPECT_EQ(test.statistic, 0.0) << c.name;
    }
    std::array<std::int64_t, kPairTableSize> wide;
    std::copy(c.table.begin(), c.table.end(), wide.begin());
    const InteractionTest test64 = ComputeInteraction64(wide.data());
    EXPECT_EQ(test64.statistic, test.statistic) << c.name;
    EXPECT_EQ(test64.df, test.df) << c.name;
  }
}

Table Transposed(const Table& t) {
  Table u{};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) u[PairCell(k, j, i)] = t[PairCell(k, i, j)];
    }
  }
  return u;
}

Table GroupsSwapped(const Table& t) {
  Table u{};
  for (int c = 0; c < 9; ++c) {
    u[c] = t[9 + c];
    u[9 + c] = t[c];
  }
  return u;
}

Table RandomTable(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int size = std::uniform_int_distribution<int>(1, 3000)(rng);
  const double sparsity = u(rng);
  std::array<double, kPairTableSize> w;
  for (double& x : w) x = u(rng) < sparsity * 0.5 ? 0.0 : std::pow(u(rng), 1.0 + 6.0 * sparsity);
  if (u(rng) < 0.1) std::fill(w.begin() + 9, w.end(), 0.0);  // one group
  std::discrete_distribution<int> cell(w.begin(), w.end());
  Table t{};
  if (std::all_of(w.begin(), w.end(), [](double x) { return x == 0.0; })) return t;
  for (int s = 0; s < size; ++s) ++t[static_cast<std::size_t>(cell(rng))];
  return t;
}

TEST(InteractionStatisticTest, NestedAndSymmetricOnRandomTables) {
  std::mt19937_64 rng(22);
  for (int trial = 0; trial < 20000; ++trial) {
    const Table t = RandomTable(rng);
    const PairMargins m = MarginsOfTable(t.data());
    if (m.ncase == 0 || m.nctrl == 0) {
      EXPECT_EQ(ComputeInteraction(t.data()).df, 0);
      EXPECT_EQ(ComputeInteraction(t.data()).statistic, 0.0);
      continue;
    }
    const InteractionTest test = ComputeInteraction(t.data());
    const PairStatistics s = ComputePairStatistics(t.data(), m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
    // The model of no three-way interaction contains both partial tests' null models.
    const double slack = 1e-7 + 1e-12 * m.n;
    EXPECT_LE(test.statistic, s.partialA + slack) << trial;
    EXPECT_LE(test.statistic, s.partialB + slack) << trial;
    EXPECT_LE(test.statistic, s.full + slack) << trial;
    EXPECT_LE(test.df, 4);
    EXPECT_NEAR(ComputeInteraction(Transposed(t).data()).statistic, test.statistic, 1e-7) << trial;
    EXPECT_NEAR(ComputeInteraction(GroupsSwapped(t).data()).statistic, test.statistic, 1e-7) << trial;
    EXPECT_EQ(ComputeInteraction(Transposed(t).data()).df, test.df);
  }
}

}  // namespace
}  // namespace pairscreen
