// The pair filter against the literal statistics: no table whose literal statistics meet
// the cuts is ever ruled out, on random tables of every size and shape, with the cuts set
// right at one table's statistics (so that per-pair cuts from marginals up to the gate
// are met exactly), for every instruction set's build of the filter and both paths
// (complete data, missing calls); and the filter rules out most tables of no association.

#include "screen/fast/pair_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/statistics.h"
#include "screen/fast/kernels/pair_kernels.h"

namespace pairscreen {
namespace {

using Table = std::array<std::int32_t, kPairTableSize>;
constexpr std::int32_t kRun = 64;
constexpr double kNever = 1e300;  // a cut no statistic reaches

struct FilterBuild {
  std::string name;
  kernels::FilterRunFunction run;
  kernels::FilterRun3Function run3;
};

// One build per instruction set this CPU runs (several kernels share a build).
std::vector<FilterBuild> AvailableBuilds() {
  std::vector<FilterBuild> builds;
  for (const PairCountKernel& k : AvailablePairCountKernels()) {
    const bool seen = std::any_of(builds.begin(), builds.end(), [&](const FilterBuild& b) { return b.run == k.filterRun; });
    if (!seen) builds.push_back({std::string(k.name), k.filterRun, k.filterRun3});
  }
  return builds;
}

// Probabilities of the partner's genotype per group and row genotype: a strength of
// association with the group (the partner's marginal), of interaction with the row, and
// sparse or absent genotypes.
struct Shape {
  double p[2][3][3];
};

Shape RandomShape(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Shape s{};
  const double q = u(rng) < 0.2 ? 0.002 + 0.02 * u(rng) : 0.05 + 0.45 * u(rng);
  const double marginalShift = u(rng) < 0.5 ? 0.0 : 0.3 * u(rng);
  const double interaction = u(rng) < 0.4 ? 0.0 : u(rng);
  const bool absent = u(rng) < 0.15;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      const double qk = std::clamp(q + (k == 0 ? marginalShift : 0.0) + (k == 0 && i == 2 ? interaction * 0.5 : 0.0),
                                   0.001, 0.999);
      double w[3] = {(1 - qk) * (1 - qk), 2 * qk * (1 - qk), qk * qk};
      if (absent) w[2] = 0;
      const double sum = w[0] + w[1] + w[2];
      for (int j = 0; j < 3; ++j) s.p[k][i][j] = w[j] / sum;
    }
  }
  return s;
}

// Row margins: the row SNP's genotype counts per group.
std::array<std::array<std::int32_t, 3>, 2> RandomRow(std::mt19937_64& rng, std::int32_t ncase, std::int32_t nctrl) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double q = u(rng) < 0.2 ? 0.005 + 0.03 * u(rng) : 0.05 + 0.45 * u(rng);
  const double shift = u(rng) < 0.5 ? 0.0 : 0.2 * u(rng);
  std::array<std::array<std::int32_t, 3>, 2> row{};
  for (int k = 0; k < 2; ++k) {
    const double qk = std::clamp(q + (k == 0 ? shift : 0.0), 0.001, 0.999);
    const std::int32_t members = k == 0 ? ncase : nctrl;
    row[k][1] = static_cast<std::int32_t>(std::binomial_distribution<std::int64_t>(members, 2 * qk * (1 - qk))(rng));
    row[k][2] = static_cast<std::int32_t>(std::binomial_distribution<std::int64_t>(members - row[k][1], qk * qk / (1 - 2 * qk * (1 - qk)))(rng));
    row[k][0] = members - row[k][1] - row[k][2];
  }
  return row;
}

// A table with the given row margins: each row's samples spread over the partner's
// genotypes (by a binomial split, fast for large counts).
Table RandomTable(std::mt19937_64& rng, const std::array<std::array<std::int32_t, 3>, 2>& row, const Shape& shape) {
  Table t{};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      std::int32_t left = row[k][i];
      double rest = 1.0;
      for (int j = 0; j < 2; ++j) {
        const double p = rest > 0 ? std::clamp(shape.p[k][i][j] / rest, 0.0, 1.0) : 0.0;
        // 64-bit draws: libstdc++ computes 32 x the count in the count's own type.
        std::binomial_distribution<std::int64_t> split(left, p);
        const std::int32_t here = static_cast<std::int32_t>(split(rng));
        t[PairCell(k, i, j)] = here;
        left -= here;
        rest -= shape.p[k][i][j];
      }
      t[PairCell(k, i, 2)] = left;
    }
  }
  return t;
}

PairMargins Margins(const Table& t) { return MarginsOfTable(t.data()); }

PairStatistics Literal(const Table& t) {
  const PairMargins m = Margins(t);
  return ComputePairStatistics(t.data(), m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
}

// The record rule in statistic cuts: some partial statistic at or above partialCut, or the
// full one at or above fullCut (the threshold rule's strict inequality is the stronger).
bool Wanted(const PairStatistics& s, double partialCut, double fullCut) {
  return s.partialA >= partialCut || s.partialB >= partialCut || s.full >= fullCut;
}

double Below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

// The cuts of one batch, set on a statistic of one of its tables (or the record rule's).
struct Cuts {
  double partial;
  double full;
};

Cuts CutsOn(const PairStatistics& s, int which) {
  switch (which) {
    case 0: return {Below(s.partialA), kNever};
    case 1: return {Below(s.partialB), kNever};
    case 2: return {kNever, Below(s.full)};
    default: return {kPartialThreshold, kFullThreshold};
  }
}

// Batches of one row SNP against 64 partners, as the screener filters a run.
struct CompleteBatch {
  std::int32_t ncase, nctrl;
  std::vector<std::int32_t> records;  // SNP 0 the row, 1..64 the partners
  std::vector<std::int32_t> counts;   // CountTile's layout
  std::vector<Table> tables;
};

CompleteBatch MakeBatch(std::mt19937_64& rng, std::int32_t ncase, std::int32_t nctrl) {
  CompleteBatch b{ncase, nctrl, std::vector<std::int32_t>(kGenotypeCountsSize * (kRun + 1)), {}, {}};
  const auto row = RandomRow(rng, ncase, nctrl);
  const Shape shape = RandomShape(rng);
  for (std::int32_t p = 0; p < kRun; ++p) {
    // Every fourth partner takes a shape of its own.
    const Table t = RandomTable(rng, row, p % 4 == 3 ? RandomShape(rng) : shape);
    b.tables.push_back(t);
    const PairMargins m = Margins(t);
    if (p == 0) std::copy_n(m.countsA, kGenotypeCountsSize, b.records.begin());
    std::copy_n(m.countsB, kGenotypeCountsSize, b.records.begin() + kGenotypeCountsSize * (p + 1));
    for (int c : {0, 1, 3, 4, 9, 10, 12, 13}) b.counts.push_back(t[c]);
  }
  return b;
}

// Cuts on the full statistic by the degrees of freedom of the full test.
using TopCuts = std::array<double, PairFilter::kDegrees>;

TopCuts SameCut(double cut) {
  TopCuts cuts;
  cuts.fill(cut);
  return cuts;
}

// Cuts by degrees of freedom set right at the full statistic of the first table of each
// degrees of freedom in `tables` (others far off), so that tables meet them exactly.
TopCuts CutsAtTables(const std::vector<Table>& tables) {
  TopCuts cuts = SameCut(kNever);
  std::array<bool, PairFilter::kDegrees> set{};
  for (const Table& t : tables) {
    const int df = FullDegreesOfFreedom(t.data());
    if (set[df]) continue;
    set[df] = true;
    cuts[df] = Below(Literal(t).full);
  }
  return cuts;
}

bool MeetsTopCut(const Table& t, const TopCuts* top) {
  return top != nullptr && Literal(t).full >= (*top)[FullDegreesOfFreedom(t.data())];
}

// Keep bits of the whole batch, through a filter made for its records; top: cuts by
// degrees of freedom, none when null.
std::uint64_t KeepOfBatch(const CompleteBatch& b, const FastPairStatistics& fast, const FilterBuild& build,
                          const Cuts& cuts, std::int32_t partners, const TopCuts* top = nullptr) {
  std::vector<double> terms(kRun + 1);
  for (std::int32_t s = 0; s <= kRun; ++s) terms[s] = fast.SnpTerm(b.records.data() + kGenotypeCountsSize * s);
  const PairFilter filter(fast, kRun + 1, b.records.data(), terms.data(), cuts.partial, cuts.full);
  const PairFilter::DegreeCuts degrees = filter.CutsByDegrees(top != nullptr ? *top : SameCut(INFINITY));
  return filter.Keep(build.run, b.counts.data(), 0, 1, 1 + partners, filter.RowCut(0),
                     top != nullptr ? &degrees : nullptr);
}

TEST(PairFilterTest, NoTableMeetingTheCutsIsRuledOut) {
  struct Size {
    const char* name;
    std::int32_t low, high;
    int batches;
  };
  // Both sides of the narrow (float) path's limit, and beyond the filter's sample limit.
  const Size sizes[] = {{"small", 2, 60, 8000},       {"medium", 500, 6000, 16000},
                        {"narrow edge", 40000, 46340, 4000}, {"wide", 46341, 500000, 4000},
                        {"huge", 5000000, 80000000, 400}};
  std::mt19937_64 rng(77031);
  const std::vector<FilterBuild> builds = AvailableBuilds();
  std::int64_t tables = 0, wanted = 0, ruledOut = 0;
  for (const Size& size : sizes) {
    std::uniform_real_distribution<double> logN(std::log(size.low), std::log(size.high));
    for (int batch = 0; batch < size.batches; ++batch) {
      const auto n = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::exp(logN(rng))), size.low, size.high);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      const std::int32_t ncase = std::clamp<std::int32_t>(static_cast<std::int32_t>(n * (0.1 + 0.8 * u(rng))), 1, n - 1);
      const std::int32_t nctrl = n - ncase;
      const FastPairStatistics fast(ncase, nctrl, n);
      const CompleteBatch b = MakeBatch(rng, ncase, nctrl);
      // The cuts sit on one table's statistic, or are the record rule's.
      const int which = batch % 4;
      const Cuts cuts = CutsOn(Literal(b.tables[static_cast<std::size_t>(batch) % kRun]), which);
      // Runs of every length, so that the padded last step is covered too.
      const std::int32_t partners = batch % 7 == 0 ? 1 + batch % kRun : kRun;
      // Top-list cuts: one for every degrees of freedom, or one at each table's own.
      TopCuts top{};
      const TopCuts* topCuts = nullptr;
      if (batch % 5 == 0) {
        top = batch % 10 == 0 ? SameCut(Below(Literal(b.tables[0]).full)) : CutsAtTables(b.tables);
        topCuts = &top;
      }
      for (const FilterBuild& build : builds) {
        const std::uint64_t keep = KeepOfBatch(b, fast, build, cuts, partners, topCuts);
        if (partners < 64) {
          ASSERT_EQ(keep >> partners, 0u) << build.name;
        }
        for (std::int32_t p = 0; p < partners; ++p) {
          const PairStatistics s = Literal(b.tables[p]);
          const bool kept = ((keep >> p) & 1) != 0;
          const bool must = Wanted(s, cuts.partial, cuts.full) || MeetsTopCut(b.tables[p], topCuts);
          ASSERT_TRUE(kept || !must) << size.name << " " << build.name << " n=" << n << " ncase=" << ncase
                                     << " cuts " << cuts.partial << " " << cuts.full << " literal " << s.partialA
                                     << " " << s.partialB << " " << s.full;
          if (&build == &builds.front()) {
            ++tables;
            wanted += must ? 1 : 0;
            ruledOut += kept ? 0 : 1;
          }
        }
      }
    }
  }
  std::cout << "[ filter ] " << tables << " tables, " << wanted << " meeting the cuts, " << ruledOut
            << " ruled out\n";
  EXPECT_GT(tables, 1500000);
  EXPECT_GT(wanted, 10000);
  EXPECT_GT(ruledOut, 100000);
}

TEST(PairFilterTest, EveryBuildDecidesAlike) {
  // The builds round differently (rcp14 against division), but all rule out the same
  // null tables far from the cuts; compare them where the decision is clear.
  const std::vector<FilterBuild> builds = AvailableBuilds();
  std::mt19937_64 rng(4242);
  for (int batch = 0; batch < 300; ++batch) {
    const std::int32_t n = batch % 2 == 0 ? 2000 : 60000;
    const FastPairStatistics fast(n / 2, n - n / 2, n);
    const CompleteBatch b = MakeBatch(rng, n / 2, n - n / 2);
    const Cuts cuts{kPartialThreshold, kFullThreshold};
    const std::uint64_t first = KeepOfBatch(b, fast, builds.front(), cuts, kRun);
    for (const FilterBuild& build : builds) {
      const std::uint64_t keep = KeepOfBatch(b, fast, build, cuts, kRun);
      for (std::int32_t p = 0; p < kRun; ++p) {
        if (((keep ^ first) >> p & 1) == 0) continue;
        // A difference only near a cut (each pair's lies in [40, 60]).
        const PairMargins m = Margins(b.tables[p]);
        double s = 0;
        for (int j = 0; j < 9; ++j) {
          const double o0 = b.tables[p][j], both = o0 + b.tables[p][9 + j];
          const double d = n * o0 - both * m.ncase;
          if (both > 0) s += d * d / both;
        }
        const double twoX2 = 2 * s / (static_cast<double>(m.ncase) * m.nctrl);
        EXPECT_NEAR(twoX2, 50.0, 11.0) << build.name << " partner " << p;
      }
    }
  }
}

TEST(PairFilterTest, RulesOutMostTablesOfNoAssociation) {
  std::mt19937_64 rng(99);
  for (std::int32_t n : {1000, 5000, 100000}) {
    const FastPairStatistics fast(n / 2, n - n / 2, n);
    TopCuts top = SameCut(INFINITY);
    for (int df = 1; df < PairFilter::kDegrees; ++df) top[df] = UpperTailQuantile(std::log(1e-6), df);
    std::int64_t kept = 0, keptByTop = 0, all = 0;
    for (int batch = 0; batch < 200; ++batch) {
      CompleteBatch b{n / 2, n - n / 2, std::vector<std::int32_t>(kGenotypeCountsSize * (kRun + 1)), {}, {}};
      // Both SNPs without association, as past the marginal gate.
      const double q = 0.1 + 0.4 * (batch % 10) / 10.0;
      std::array<std::array<std::int32_t, 3>, 2> row{};
      for (int k = 0; k < 2; ++k) {
        const std::int32_t members = k == 0 ? n / 2 : n - n / 2;
        row[k][1] = static_cast<std::int32_t>(std::binomial_distribution<std::int64_t>(members, 2 * q * (1 - q))(rng));
        row[k][2] = static_cast<std::int32_t>(std::binomial_distribution<std::int64_t>(members - row[k][1], q * q / (1 - 2 * q * (1 - q)))(rng));
        row[k][0] = members - row[k][1] - row[k][2];
      }
      Shape null{};
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i) {
          const double w[3] = {(1 - q) * (1 - q), 2 * q * (1 - q), q * q};
          for (int j = 0; j < 3; ++j) null.p[k][i][j] = w[j];
        }
      }
      for (std::int32_t p = 0; p < kRun; ++p) {
        const Table t = RandomTable(rng, row, null);
        b.tables.push_back(t);
        const PairMargins m = Margins(t);
        if (p == 0) std::copy_n(m.countsA, kGenotypeCountsSize, b.records.begin());
        std::copy_n(m.countsB, kGenotypeCountsSize, b.records.begin() + kGenotypeCountsSize * (p + 1));
        for (int c : {0, 1, 3, 4, 9, 10, 12, 13}) b.counts.push_back(t[c]);
      }
      for (const FilterBuild& build : AvailableBuilds()) {
        const std::uint64_t keep =
            KeepOfBatch(b, fast, build, {kPartialThreshold, kFullThreshold}, kRun);
        kept += std::popcount(keep);
        keptByTop += std::popcount(KeepOfBatch(b, fast, build, {kNever, kNever}, kRun, &top));
        all += kRun;
      }
    }
    // 2 X^2 of 8 degrees of freedom exceeds 40 for about 1% of null tables.
    EXPECT_LT(static_cast<double>(kept) / static_cast<double>(all), 0.03) << n;
    // A top list's cuts at p = 1e-6: 2 X^2 exceeds the 8-df cut (41.3) for about 1% of
    // null tables, and the 1-df cut (23.9) for about 20%.
    EXPECT_LT(static_cast<double>(keptByTop) / static_cast<double>(all), 0.03) << n;
  }
}

TEST(PairFilterTest, KeepsPairsItCannotBound) {
  std::mt19937_64 rng(5);
  const std::int32_t n = 3000;
  const FastPairStatistics fast(1500, 1500, n);
  for (const FilterBuild& build : AvailableBuilds()) {
    CompleteBatch b = MakeBatch(rng, 1500, 1500);
    const Cuts cuts{kPartialThreshold, kFullThreshold};
    // A partner record that does not add up to the groups (no SnpTerm), and a partner
    // whose record makes a derived cell negative.
    b.records[kGenotypeCountsSize * 3 + GenotypeCountPosition(0, 0)] += 1;
    b.records[kGenotypeCountsSize * 5 + GenotypeCountPosition(0, 0)] -= b.tables[4][PairCell(0, 2, 0)] + 1;
    b.records[kGenotypeCountsSize * 5 + GenotypeCountPosition(1, 0)] += b.tables[4][PairCell(0, 2, 0)] + 1;
    const std::uint64_t keep = KeepOfBatch(b, fast, build, cuts, kRun);
    EXPECT_EQ((keep >> 2) & 1, 1u) << build.name;
    EXPECT_EQ((keep >> 4) & 1, 1u) << build.name;
    // A row record that is not consistent keeps the whole run; so do cuts below zero.
    CompleteBatch badRow = b;
    badRow.records[GenotypeCountPosition(1, 1)] += 1;
    EXPECT_EQ(KeepOfBatch(badRow, fast, build, cuts, kRun), ~std::uint64_t{0}) << build.name;
    EXPECT_EQ(KeepOfBatch(b, fast, build, {-1.0, -1.0}, kRun), ~std::uint64_t{0}) << build.name;
    const TopCuts open = SameCut(-INFINITY);
    EXPECT_EQ(KeepOfBatch(b, fast, build, cuts, kRun, &open), ~std::uint64_t{0}) << build.name;
    const TopCuts broken = SameCut(NAN);
    EXPECT_EQ(KeepOfBatch(b, fast, build, cuts, kRun, &broken), ~std::uint64_t{0}) << build.name;
  }
  // Beyond the sample limit the filter keeps every pair.
  const std::int32_t large = PairFilter::kSampleLimit + 2;
  const FastPairStatistics wide(large / 2, large - large / 2, large);
  CompleteBatch b = MakeBatch(rng, large / 2, large - large / 2);
  EXPECT_EQ(KeepOfBatch(b, wide, AvailableBuilds().front(), {kPartialThreshold, kFullThreshold}, 10),
            (std::uint64_t{1} << 10) - 1);
}

// ---- Missing calls: each pair's own margins -------------------------------------------

TEST(PairFilterTest, WithCallsNoTableMeetingTheCutsIsRuledOut) {
  std::mt19937_64 rng(31337);
  const std::vector<FilterBuild> builds = AvailableBuilds();
  std::int64_t tables = 0, wanted = 0, ruledOut = 0;
  for (int batch = 0; batch < 16000; ++batch) {
    const std::int32_t n = batch % 3 == 0 ? 2 + batch % 60 : batch % 3 == 1 ? 500 + batch % 5000 : 60000 + batch;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::int32_t ncase = std::clamp<std::int32_t>(static_cast<std::int32_t>(n * (0.1 + 0.8 * u(rng))), 1, n - 1);
    const FastPairStatistics fast(ncase, n - ncase, n);
    std::vector<double> noTerms;
    std::vector<Table> tablesOfRun;
    std::vector<std::int32_t> counts(kCountedCellsWithCalls * kRun, 0);
    for (std::int32_t p = 0; p < kRun; ++p) {
      // Each pair has its own called samples: a random share of each group.
      const double called = u(rng) < 0.1 ? u(rng) : 0.8 + 0.2 * u(rng);
      const std::int32_t cases = static_cast<std::int32_t>(ncase * called);
      const std::int32_t controls = static_cast<std::int32_t>((n - ncase) * called);
      const Table t = RandomTable(rng, RandomRow(rng, cases, controls), RandomShape(rng));
      tablesOfRun.push_back(t);
      for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 9; ++c) counts[kCountedCellsWithCalls * p + 12 * k + c] = t[9 * k + c];
      }
    }
    const Cuts cuts = CutsOn(Literal(tablesOfRun[static_cast<std::size_t>(batch) % kRun]), batch % 4);
    const PairFilter filter(fast, 0, nullptr, noTerms.data(), cuts.partial, cuts.full);
    const std::int32_t partners = batch % 5 == 0 ? 1 + batch % kRun : kRun;
    const TopCuts top = CutsAtTables(tablesOfRun);
    const TopCuts* topCuts = batch % 3 == 0 ? &top : nullptr;
    const PairFilter::DegreeCuts degrees = filter.CutsByDegrees(top);
    for (const FilterBuild& build : builds) {
      const std::uint64_t keep =
          filter.KeepWithCalls(build.run3, counts.data(), partners, topCuts != nullptr ? &degrees : nullptr);
      for (std::int32_t p = 0; p < partners; ++p) {
        const PairMargins m = Margins(tablesOfRun[p]);
        const bool kept = ((keep >> p) & 1) != 0;
        if (m.ncase == 0 || m.nctrl == 0) {
          EXPECT_TRUE(kept) << build.name;
          continue;
        }
        const PairStatistics s = Literal(tablesOfRun[p]);
        const bool must = Wanted(s, cuts.partial, cuts.full) || MeetsTopCut(tablesOfRun[p], topCuts);
        ASSERT_TRUE(kept || !must) << build.name << " n=" << m.n << " literal " << s.partialA << " " << s.partialB
                                   << " " << s.full;
        if (&build == &builds.front()) {
          ++tables;
          wanted += must ? 1 : 0;
          ruledOut += kept ? 0 : 1;
        }
      }
    }
  }
  std::cout << "[ filter with calls ] " << tables << " tables, " << wanted << " meeting the cuts, " << ruledOut
            << " ruled out\n";
  EXPECT_GT(wanted, 5000);
  EXPECT_GT(ruledOut, 10000);
}

}  // namespace
}  // namespace pairscreen
