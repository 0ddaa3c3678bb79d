// The fast engine's estimated statistics against the literal ones: the proven margin on
// random well-formed tables of every size, tables built to sit on a threshold, and small
// tables whose statistics are computed here independently.

#include "screen/fast/fast_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/internal_error.h"
#include "core/statistics.h"
#include "screen/record_rule.h"
#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"
#include "reference_statistics.h"

namespace pairscreen {
namespace {

using Table = std::array<std::int32_t, kPairTableSize>;
using Counts = std::array<std::int32_t, kGenotypeCountsSize>;

// GenotypeCounts records of the pair's first (rows) and second (columns) SNP, taken from
// the table's margins as the loader would count them.
struct PairCounts {
  Counts a{};
  Counts b{};
};

PairCounts CountsOf(const Table& t) {
  PairCounts c;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        c.a[GenotypeCountPosition(i, k)] += t[PairCell(k, i, j)];
        c.b[GenotypeCountPosition(j, k)] += t[PairCell(k, i, j)];
      }
    }
  }
  for (int g = 0; g < 3; ++g) {
    c.a[g] = c.a[GenotypeCountPosition(g, 0)] + c.a[GenotypeCountPosition(g, 1)];
    c.b[g] = c.b[GenotypeCountPosition(g, 0)] + c.b[GenotypeCountPosition(g, 1)];
  }
  return c;
}

std::int32_t GroupSize(const Table& t, int k) {
  std::int32_t s = 0;
  for (int c = 0; c < 9; ++c) s += t[9 * k + c];
  return s;
}

PairStatistics Literal(const Table& t) {
  const PairCounts c = CountsOf(t);
  const std::int32_t ncase = GroupSize(t, 0), nctrl = GroupSize(t, 1);
  return ComputePairStatistics(t.data(), c.a.data(), c.b.data(), ncase, nctrl, ncase + nctrl);
}

PairStatistics Estimated(const FastPairStatistics& fast, const Table& t) {
  const PairCounts c = CountsOf(t);
  return fast.Estimate(t.data(), fast.SnpTerm(c.a.data()), fast.SnpTerm(c.b.data()));
}

// The independent reference of reference_statistics.h, for small tables.
PairStatistics Direct(const Table& t) {
  testing_support::GenotypeTable table;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) table.o[k][i][j] = t[PairCell(k, i, j)];
    }
  }
  const testing_support::ReferenceStatistics r = testing_support::ReferencePairStatistics(table);
  return {static_cast<double>(r.partialA), static_cast<double>(r.partialB), static_cast<double>(r.full)};
}

double Component(const PairStatistics& s, int which) {
  return which == 0 ? s.partialA : which == 1 ? s.partialB : s.full;
}

// ---- Construction and the small rules ------------------------------------------------

TEST(FastStatisticsTest, ApplicableOnlyWhenTheGroupsMakeUpTheSamples) {
  struct Case {
    std::int32_t ncase, nctrl, n;
    bool applicable;
  };
  const Case cases[] = {
      {1, 1, 2, true},           {500, 700, 1200, true},     {500, 700, 1201, false},
      {500, 700, 1199, false},   {0, 5, 5, false},           {5, 0, 5, false},
      {-1, 3, 2, false},         {INT32_MAX, 1, INT32_MIN, false},
      {INT32_MAX - 1, 1, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FastPairStatistics::Applicable(c.ncase, c.nctrl, c.n), c.applicable)
        << c.ncase << " " << c.nctrl << " " << c.n;
  }
  EXPECT_THROW(FastPairStatistics(500, 700, 1201), InternalError);
  EXPECT_THROW(FastPairStatistics(0, 5, 5), InternalError);
}

TEST(FastStatisticsTest, MarginIsFiniteSmallAndGrowsWithTheSamples) {
  double previous = 0;
  for (std::int64_t n = 2; n <= INT32_MAX; n = n * 3 + 1) {
    const double m = FastPairStatistics::MarginFor(static_cast<std::int32_t>(n));
    EXPECT_TRUE(std::isfinite(m));
    EXPECT_GT(m, previous) << n;
    // Far above the double rounding of the thresholds, far below anything that would
    // send most pairs to the literal statistics.
    EXPECT_GT(m, 1e-13) << n;
    EXPECT_LT(m, 0.05) << n;
    previous = m;
  }
  EXPECT_LT(FastPairStatistics::MarginFor(INT32_MAX), 0.05);
}

TEST(FastStatisticsTest, XLogXAgreesAcrossTheTableLimit) {
  const std::int32_t n = FastPairStatistics::kTableLimit + 1000;
  const FastPairStatistics fast(n / 2, n - n / 2, n);
  for (std::int64_t x : {0LL, 1LL, 2LL, 3LL, 1000LL,
                         static_cast<long long>(FastPairStatistics::kTableLimit) - 1,
                         static_cast<long long>(FastPairStatistics::kTableLimit),
                         static_cast<long long>(FastPairStatistics::kTableLimit) + 1,
                         static_cast<long long>(n)}) {
    const long double expected = x == 0 ? 0.0L : static_cast<long double>(x) * std::log(static_cast<long double>(x));
    const double got = fast.XLogX(static_cast<std::uint32_t>(x));
    EXPECT_NEAR(got, static_cast<double>(expected), 4e-16 * std::fabs(static_cast<double>(expected)))
        << x;
  }
}

TEST(FastStatisticsTest, MayMeetRecordRuleAroundTheCuts) {
  const FastPairStatistics fast(5000, 5000, 10000);
  const double m = fast.margin();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    PairStatistics estimate;
    bool may;
  };
  const Case cases[] = {
      {{0, 0, 0}, false},
      {{40 - 2 * m, 40 - 2 * m, 60 - 2 * m}, false},
      {{40 - m / 2, 0, 0}, true},
      {{0, 40 - m / 2, 0}, true},
      {{0, 0, 60 - m / 2}, true},
      {{40, 0, 0}, true},
      {{0, 0, 60}, true},
      {{41, 41, 61}, true},
      {{39, 39, 59}, false},
      {{0, 0, 59.9}, false},
      {{nan, 0, 0}, true},
      {{0, nan, 0}, true},
      {{0, 0, nan}, true},
      {{-1e9, -1e9, -1e9}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fast.MayMeetRecordRule(c.estimate), c.may)
        << c.estimate.partialA << " " << c.estimate.partialB << " " << c.estimate.full;
  }
}

TEST(FastStatisticsTest, OutOfRangeCellsGiveNotANumber) {
  const std::int32_t ncase = 30, nctrl = 40, n = 70;
  const FastPairStatistics fast(ncase, nctrl, n);
  Table good{};
  good[PairCell(0, 1, 1)] = ncase;
  good[PairCell(1, 2, 0)] = nctrl;
  const PairCounts c = CountsOf(good);
  const double ta = fast.SnpTerm(c.a.data()), tb = fast.SnpTerm(c.b.data());
  ASSERT_TRUE(std::isfinite(ta));
  ASSERT_TRUE(std::isfinite(fast.Estimate(good.data(), ta, tb).full));
  struct Case {
    int cell;
    std::int32_t value;
  };
  const Case cases[] = {{0, -1}, {17, -1}, {4, n + 1}, {13, INT32_MAX}, {8, INT32_MIN},
                        {9, -70}, {3, 1 << 30}};
  for (const Case& bad : cases) {
    Table t = good;
    t[bad.cell] = bad.value;
    const PairStatistics e = fast.Estimate(t.data(), ta, tb);
    EXPECT_TRUE(std::isnan(e.partialA) && std::isnan(e.partialB) && std::isnan(e.full))
        << bad.cell << " " << bad.value;
    EXPECT_TRUE(fast.MayMeetRecordRule(e));
  }
  // Two cells each within [0, n] whose genotype pair holds more than n samples.
  Table t = good;
  t[PairCell(0, 0, 0)] = n;
  t[PairCell(1, 0, 0)] = n;
  EXPECT_TRUE(std::isnan(fast.Estimate(t.data(), ta, tb).full));
}

TEST(FastStatisticsTest, InconsistentRecordsGiveNotANumber) {
  const FastPairStatistics fast(30, 40, 70);
  // totals 0..2, then (case, control) of genotypes 0, 1, 2.
  const Counts good = {20, 25, 25, 10, 10, 10, 15, 10, 15};
  EXPECT_TRUE(std::isfinite(fast.SnpTerm(good.data())));
  struct Case {
    const char* what;
    Counts counts;
  };
  const Case cases[] = {
      {"total not the sum", {21, 25, 25, 10, 10, 10, 15, 10, 15}},
      {"case sum not ncase", {21, 25, 24, 11, 10, 10, 15, 10, 14}},
      {"control sum not nctrl", {20, 25, 26, 10, 10, 10, 15, 10, 16}},
      {"negative count", {20, 25, 25, 10, 10, -5, 30, 25, -10}},
      {"count above n", {20, 25, 25, 10, 10, 10, 15, 10, 15 + (1 << 30)}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(std::isnan(fast.SnpTerm(c.counts.data()))) << c.what;
  }
}

// ---- Hand-checkable tables ---------------------------------------------------------------

TEST(FastStatisticsTest, SmallTablesMatchTheDirectFormula) {
  const double ln2 = std::log(2.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Table table;
    // Closed forms where one is known; not-a-number means the direct formula alone.
    PairStatistics closed;
  };
  Table one{};  // one case at genotypes (0, 0), one control at (1, 1)
  one[PairCell(0, 0, 0)] = 1;
  one[PairCell(1, 1, 1)] = 1;
  Table split{};  // groups fully separated by the first SNP only, second SNP constant
  split[PairCell(0, 0, 2)] = 3;
  split[PairCell(1, 2, 2)] = 5;
  const Case cases[] = {
      // Each genotype pair holds one group only: full = 2 * (1 ln 2 + 1 ln 2); knowing one
      // SNP's genotype already fixes the group, so both partials are 0.
      {"one sample each", one, {0.0, 0.0, 4 * ln2}},
      // Second SNP constant: partialA = full = 2 (3 ln (8/3) + 5 ln (8/5)), partialB = 0.
      {"separated by the first SNP",
       split,
       {2 * (3 * std::log(8.0 / 3) + 5 * std::log(8.0 / 5)), 0.0,
        2 * (3 * std::log(8.0 / 3) + 5 * std::log(8.0 / 5))}},
      {"dense", {3, 1, 0, 2, 4, 1, 0, 1, 2, 1, 2, 1, 0, 3, 2, 1, 0, 1}, {nan, nan, nan}},
      {"a genotype absent", {7, 0, 3, 0, 0, 0, 2, 9, 1, 1, 5, 6, 0, 0, 0, 4, 4, 2}, {nan, nan, nan}},
      {"strong association", {40, 0, 1, 0, 35, 2, 1, 3, 30, 1, 20, 2, 25, 1, 3, 2, 4, 1}, {nan, nan, nan}},
  };
  for (const Case& c : cases) {
    const std::int32_t ncase = GroupSize(c.table, 0), nctrl = GroupSize(c.table, 1);
    const FastPairStatistics fast(ncase, nctrl, ncase + nctrl);
    const PairStatistics direct = Direct(c.table);
    const PairStatistics literal = Literal(c.table);
    const PairStatistics estimate = Estimated(fast, c.table);
    for (int w = 0; w < 3; ++w) {
      const double closed = Component(c.closed, w);
      if (!std::isnan(closed)) {
        EXPECT_NEAR(Component(direct, w), closed, 1e-12) << c.what << " " << w;
      }
      EXPECT_NEAR(Component(literal, w), Component(direct, w), 1e-9) << c.what << " " << w;
      EXPECT_NEAR(Component(estimate, w), Component(direct, w), 1e-9) << c.what << " " << w;
    }
  }
}

// ---- Random well-formed tables -----------------------------------------------------------

// Cell probabilities of one group over the nine genotype pairs.
using Shape = std::array<double, 9>;

enum class Regime { kUniform, kIndependent, kSparse, kAbsentGenotype, kAssociated, kRare };

Shape RandomShape(std::mt19937_64& rng) {
  std::gamma_distribution<double> gamma(0.7, 1.0);
  Shape s;
  for (double& v : s) v = gamma(rng) + 1e-12;
  return s;
}

Shape IndependentShape(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.02, 1.0);
  const double r[3] = {unit(rng), unit(rng), unit(rng)};
  const double c[3] = {unit(rng), unit(rng), unit(rng)};
  Shape s;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s[3 * i + j] = r[i] * c[j];
  }
  return s;
}

// Distributes `samples` over the nine cells roughly as a multinomial would: per sample
// when there are few, by a rounded normal draw otherwise (any split is a well-formed
// table; the spread only has to look like sampling noise).
void Multinomial(std::mt19937_64& rng, std::int32_t samples, const Shape& shape,
                 std::int32_t* cells) {
  double rest = 0;
  int last = 0;  // the last cell that may hold samples takes what is left
  for (int c = 0; c < 9; ++c) {
    rest += shape[c];
    if (shape[c] > 0) last = c;
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::int32_t left = samples;
  for (int c = 0; c < 9; ++c) {
    if (c >= last || left == 0 || shape[c] <= 0) {
      cells[c] = c == last ? left : 0;
      if (c == last) left = 0;
      continue;
    }
    const double p = std::clamp(shape[c] / rest, 0.0, 1.0);
    std::int32_t drawn = 0;
    if (left <= 64) {
      for (std::int32_t s = 0; s < left; ++s) drawn += unit(rng) < p ? 1 : 0;
    } else {
      const double mean = p * left;
      const double spread = std::sqrt(mean * (1.0 - p));
      drawn = static_cast<std::int32_t>(
          std::clamp(std::llround(mean + spread * gauss(rng)), 0LL, static_cast<long long>(left)));
    }
    cells[c] = drawn;
    left -= drawn;
    rest -= shape[c];
  }
}

Table RandomTable(std::mt19937_64& rng, Regime regime, std::int32_t ncase, std::int32_t nctrl) {
  Shape caseShape, ctrlShape;
  switch (regime) {
    case Regime::kUniform:
      caseShape = RandomShape(rng);
      ctrlShape = RandomShape(rng);
      break;
    case Regime::kIndependent:
      caseShape = ctrlShape = IndependentShape(rng);
      break;
    case Regime::kSparse: {
      caseShape = RandomShape(rng);
      ctrlShape = RandomShape(rng);
      std::bernoulli_distribution drop(0.5);
      for (int c = 0; c < 9; ++c) {
        if (drop(rng)) caseShape[c] = 0;
        if (drop(rng)) ctrlShape[c] = 0;
      }
      break;
    }
    case Regime::kAbsentGenotype: {
      caseShape = IndependentShape(rng);
      ctrlShape = IndependentShape(rng);
      std::uniform_int_distribution<int> pick(0, 5);
      const int which = pick(rng);  // 0..2 a row of SNP a, 3..5 a column of SNP b
      for (int c = 0; c < 9; ++c) {
        const bool absent = which < 3 ? c / 3 == which : c % 3 == which - 3;
        if (absent) caseShape[c] = ctrlShape[c] = 0;
      }
      if (pick(rng) < 2) {  // sometimes a second, so one SNP is monomorphic
        const int other = pick(rng);
        for (int c = 0; c < 9; ++c) {
          const bool absent = other < 3 ? c / 3 == other : c % 3 == other - 3;
          if (absent) caseShape[c] = ctrlShape[c] = 0;
        }
      }
      break;
    }
    case Regime::kAssociated: {
      caseShape = IndependentShape(rng);
      ctrlShape = caseShape;
      std::uniform_int_distribution<int> pick(0, 8);
      std::uniform_real_distribution<double> boost(2.0, 50.0);
      caseShape[pick(rng)] *= boost(rng);
      ctrlShape[pick(rng)] *= boost(rng);
      break;
    }
    case Regime::kRare: {
      // Most samples in one cell, the rest in cells of a handful of samples.
      caseShape = ctrlShape = Shape{};
      std::uniform_int_distribution<int> pick(0, 8);
      caseShape[pick(rng)] = ctrlShape[pick(rng)] = 1.0;
      for (int c = 0; c < 9; ++c) {
        caseShape[c] += 3.0 / std::max(ncase, 1);
        ctrlShape[c] += 2.0 / std::max(nctrl, 1);
      }
      break;
    }
  }
  // A shape with every cell dropped falls back to one cell.
  auto ensure = [](Shape& s) {
    double total = 0;
    for (double v : s) total += v;
    if (total <= 0) s[4] = 1.0;
  };
  ensure(caseShape);
  ensure(ctrlShape);
  Table t{};
  Multinomial(rng, ncase, caseShape, t.data());
  Multinomial(rng, nctrl, ctrlShape, t.data() + 9);
  return t;
}

struct SizeRange {
  const char* name;
  std::int64_t low, high;
  int batches;
  int tablesPerBatch;
};

TEST(FastStatisticsTest, EstimateWithinMarginOnRandomWellFormedTables) {
  const SizeRange sizes[] = {
      {"small", 2, 50, 400, 2000},
      {"medium", 1000, 5000, 200, 4000},
      {"large", 100000, 10000000, 100, 5000},
      {"huge", 100000000, INT32_MAX, 20, 5000},
  };
  const Regime regimes[] = {Regime::kUniform,        Regime::kIndependent, Regime::kSparse,
                            Regime::kAbsentGenotype, Regime::kAssociated,  Regime::kRare};
  std::mt19937_64 rng(20240611);
  double worstRatio = 0;
  std::int64_t tables = 0, recorded = 0, sentToLiteral = 0;
  for (const SizeRange& size : sizes) {
    double worstInSize = 0;
    for (int batch = 0; batch < size.batches; ++batch) {
      // Log-uniform sample counts, so every decade of the range is visited.
      std::uniform_real_distribution<double> logN(std::log(static_cast<double>(size.low)),
                                                  std::log(static_cast<double>(size.high)));
      const std::int32_t n = std::clamp<std::int64_t>(
          std::llround(std::exp(logN(rng))), size.low, size.high);
      std::uniform_real_distribution<double> fraction(0.0, 1.0);
      std::int32_t ncase = static_cast<std::int32_t>(
          std::llround(fraction(rng) < 0.2 ? 1 + fraction(rng) * 3 : fraction(rng) * n));
      ncase = std::clamp(ncase, 1, n - 1);
      const std::int32_t nctrl = n - ncase;
      const FastPairStatistics fast(ncase, nctrl, n);
      const double margin = fast.margin();
      for (int r = 0; r < size.tablesPerBatch; ++r) {
        const Regime regime = regimes[static_cast<std::size_t>(r) % std::size(regimes)];
        const Table t = RandomTable(rng, regime, ncase, nctrl);
        const PairCounts c = CountsOf(t);
        const PairStatistics literal =
            ComputePairStatistics(t.data(), c.a.data(), c.b.data(), ncase, nctrl, n);
        const PairStatistics estimate =
            fast.Estimate(t.data(), fast.SnpTerm(c.a.data()), fast.SnpTerm(c.b.data()));
        for (int w = 0; w < 3; ++w) {
          const double error = std::fabs(Component(literal, w) - Component(estimate, w));
          // A not-a-number error fails here as well.
          ASSERT_TRUE(error <= margin)
              << size.name << " n=" << n << " ncase=" << ncase << " regime "
              << static_cast<int>(regime) << " statistic " << w << " literal "
              << Component(literal, w) << " estimate " << Component(estimate, w);
          worstInSize = std::max(worstInSize, error / margin);
        }
        const bool may = fast.MayMeetRecordRule(estimate);
        if (MeetsRecordRule(literal)) {
          ++recorded;
          ASSERT_TRUE(may) << size.name << " n=" << n << " literal " << literal.partialA << " "
                           << literal.partialB << " " << literal.full;
        }
        sentToLiteral += may ? 1 : 0;
        ++tables;
      }
    }
    std::cout << "[ estimate ] " << size.name << ": max |literal - estimate| / margin = "
              << worstInSize << "\n";
    worstRatio = std::max(worstRatio, worstInSize);
  }
  std::cout << "[ estimate ] " << tables << " tables, " << recorded << " recorded, "
            << sentToLiteral << " sent to the literal statistics; max error / margin = "
            << worstRatio << "\n";
  ::testing::Test::RecordProperty("max_error_over_margin", std::to_string(worstRatio));
  EXPECT_GE(tables, 2000000);
  // Both outcomes must occur, or the implication above was never exercised.
  EXPECT_GT(recorded, 1000);
  EXPECT_LT(sentToLiteral, tables);
}

// ---- Tables on a threshold ---------------------------------------------------------------

// A one-sample move between two cells of the same group, so the group sizes stay fixed.
struct Move {
  int from, to;
};

struct Family {
  const char* name;
  int statistic;  // which statistic is driven to its threshold
  Move coarse, fine;
};

Table Moved(Table t, const Move& m, std::int32_t count) {
  t[m.from] -= count;
  t[m.to] += count;
  return t;
}

double ThresholdOf(int statistic) {
  return statistic == 2 ? kFullThreshold : kPartialThreshold;
}

// An independent table of nearly equal genotype frequencies with enough samples per cell.
Table BaseTable(std::int32_t ncase, std::int32_t nctrl) {
  Table t{};
  const double weight[3] = {0.3, 0.45, 0.25};
  for (int k = 0; k < 2; ++k) {
    const std::int32_t group = k == 0 ? ncase : nctrl;
    std::int32_t placed = 0;
    for (int c = 0; c < 9; ++c) {
      t[9 * k + c] = static_cast<std::int32_t>(group * weight[c / 3] * weight[c % 3]);
      placed += t[9 * k + c];
    }
    t[9 * k + 4] += group - placed;
  }
  return t;
}

TEST(FastStatisticsTest, TablesOnAThresholdAreNeverScreenedOut) {
  // Moves within one column leave the case split over the second SNP alone, so they drive
  // partialA (and full with it) but keep full - partialA at its base value; within one row
  // they drive partialB; across both they drive full while the partials share it.
  const Family families[] = {
      {"partialA", 0, {PairCell(0, 0, 0), PairCell(0, 1, 0)}, {PairCell(1, 1, 2), PairCell(1, 2, 2)}},
      {"partialB", 1, {PairCell(0, 0, 0), PairCell(0, 0, 1)}, {PairCell(1, 2, 1), PairCell(1, 2, 2)}},
      {"full", 2, {PairCell(0, 0, 0), PairCell(0, 1, 1)}, {PairCell(1, 2, 2), PairCell(1, 0, 2)}},
  };
  struct Size {
    std::int32_t ncase, nctrl;
  };
  const Size sizes[] = {{1000, 1400}, {40000, 60000}, {500000, 700000}, {4000000, 6000000}};
  std::int64_t above = 0, aboveWithinMargin = 0, belowWithinMargin = 0, tested = 0;
  double closestAbove = INFINITY;
  for (const Size& size : sizes) {
    const std::int32_t n = size.ncase + size.nctrl;
    const FastPairStatistics fast(size.ncase, size.nctrl, n);
    const double margin = fast.margin();
    const Table base = BaseTable(size.ncase, size.nctrl);
    for (const Family& family : families) {
      const double threshold = ThresholdOf(family.statistic);
      const std::int32_t fineSteps = 1500;
      for (std::int32_t y = 0; y < fineSteps; ++y) {
        const Table start = Moved(base, family.fine, y);
        const auto value = [&](std::int32_t x) {
          return Component(Literal(Moved(start, family.coarse, x)), family.statistic);
        };
        // Bracket a crossing, then halve it down to two neighbouring tables.
        if (!(value(0) < threshold)) continue;
        std::int32_t lo = 0, hi = 1;
        const std::int32_t most = start[family.coarse.from];
        while (hi < most && !(value(hi) > threshold)) hi = std::min(most, hi * 2);
        if (!(value(hi) > threshold)) continue;
        while (hi - lo > 1) {
          const std::int32_t mid = lo + (hi - lo) / 2;
          (value(mid) > threshold ? hi : lo) = mid;
        }
        for (std::int32_t x : {lo, hi}) {
          const Table t = Moved(start, family.coarse, x);
          const PairStatistics literal = Literal(t);
          // Only tables whose other statistics keep clear of their thresholds say anything
          // about the one driven here.
          bool othersClear = true;
          for (int w = 0; w < 3; ++w) {
            if (w != family.statistic && Component(literal, w) > ThresholdOf(w) - 4 * margin) {
              othersClear = false;
            }
          }
          if (!othersClear) continue;
          ++tested;
          const PairStatistics estimate = Estimated(fast, t);
          const double distance = Component(literal, family.statistic) - threshold;
          const bool may = fast.MayMeetRecordRule(estimate);
          if (distance > 0) {
            ++above;
            closestAbove = std::min(closestAbove, distance);
            if (distance < margin) ++aboveWithinMargin;
            EXPECT_TRUE(may) << family.name << " n=" << n << " literal above by " << distance;
          } else if (-distance < margin / 2) {
            ++belowWithinMargin;
            EXPECT_TRUE(may) << family.name << " n=" << n << " literal below by " << -distance;
          } else if (-distance > 2 * margin) {
            EXPECT_FALSE(may) << family.name << " n=" << n << " literal below by " << -distance;
          }
          EXPECT_EQ(MeetsRecordRule(literal), distance > 0);
        }
      }
    }
  }
  std::cout << "[ threshold ] " << tested << " tables, " << above << " above, "
            << aboveWithinMargin << " above within the margin, " << belowWithinMargin
            << " below within half the margin, closest above " << closestAbove << "\n";
  EXPECT_GT(tested, 10000);
  // The search must have produced tables closer to the thresholds than the margin.
  EXPECT_GT(aboveWithinMargin, 0);
  EXPECT_GT(belowWithinMargin, 0);
}

}  // namespace
}  // namespace pairscreen
