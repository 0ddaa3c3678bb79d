// The stratified screen's filter against the literal statistics: on random runs of 64
// partners split into strata (random sizes from a handful of samples up, sparse and
// absent genotypes, strata of one group, strata with missing calls estimated from their
// tables' own margins), no pair whose summed literal statistics meet the p-value level,
// the interaction's level or a top list's cut is ruled out, with the level set right at
// one pair's smallest p-value; and the filter rules out most pairs of no association.
// All of it for the scalar pass over complete strata and for the vector pass of every
// instruction set this CPU runs, whose verdicts must also be the scalar pass's.

#include "screen/fast/stratified_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/stratified_statistics.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "screen/record_rule.h"

namespace pairscreen {
namespace {

constexpr int kRun = StratifiedFilter::kRunPartners;

struct PassBuild {
  std::string name;
  kernels::StratumPassFunction pass;   // null: the scalar pass
  kernels::StratumPassFunction bound;  // null: no pass of bounds
};

// The scalar pass and the vector passes of each instruction set this CPU runs (several
// kernels share a build), with and without the bounds first.
std::vector<PassBuild> PassBuilds() {
  std::vector<PassBuild> builds = {{"scalar", nullptr, nullptr}};
  for (const PairCountKernel& k : AvailablePairCountKernels()) {
    const bool seen =
        std::any_of(builds.begin(), builds.end(), [&](const PassBuild& b) { return b.pass == k.stratumPass; });
    if (seen) continue;
    builds.push_back({std::string(k.name), k.stratumPass, nullptr});
    builds.push_back({std::string(k.name) + " with bounds", k.stratumPass, k.stratumBound});
  }
  return builds;
}

// One stratum's samples: group (0 case, 1 control) and the genotypes of a and of each
// partner (-1: no call).
struct StratumSamples {
  std::vector<int> group;
  std::vector<int> a;
  std::vector<std::vector<int>> partners;  // [partner][sample]
  bool calls = false;                      // has missing calls
};

int DrawGenotype(std::mt19937_64& rng, const std::array<double, 3>& p) {
  std::discrete_distribution<int> d(p.begin(), p.end());
  return d(rng);
}

// Genotype frequencies: common, rare (a genotype or two nearly absent) or one genotype.
std::array<double, 3> RandomFrequencies(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double kind = u(rng);
  if (kind < 0.1) return {1.0, 0.0, 0.0};
  const double q = kind < 0.35 ? 0.01 + 0.05 * u(rng) : 0.1 + 0.4 * u(rng);
  return {(1 - q) * (1 - q), 2 * q * (1 - q), q * q};
}

StratumSamples RandomStratum(std::mt19937_64& rng, bool associated, bool calls) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  StratumSamples s;
  const double size = u(rng);
  const int n = size < 0.3 ? 1 + static_cast<int>(12 * u(rng)) : 20 + static_cast<int>(400 * u(rng));
  const double caseShare = u(rng) < 0.15 ? (u(rng) < 0.5 ? 0.0 : 1.0) : 0.1 + 0.8 * u(rng);
  s.calls = calls && u(rng) < 0.25;
  const std::array<double, 3> fa = RandomFrequencies(rng);
  std::vector<std::array<double, 3>> fb(kRun);
  for (auto& f : fb) f = RandomFrequencies(rng);
  s.partners.assign(kRun, {});
  for (int i = 0; i < n; ++i) {
    s.group.push_back(u(rng) < caseShare ? 0 : 1);
    s.a.push_back(DrawGenotype(rng, fa));
    for (int l = 0; l < kRun; ++l) {
      int g = DrawGenotype(rng, fb[l]);
      // An associated partner's genotype leans to its sample's group and a's genotype.
      if (associated && l % 3 == 0 && u(rng) < 0.3) g = std::min(2, s.group[i] + s.a[i] % 2);
      if (s.calls && u(rng) < 0.05) g = -1;
      s.partners[l].push_back(g);
    }
    if (s.calls && u(rng) < 0.05) s.a[i] = -1;
  }
  return s;
}

// The stratum's PairTable of partner l, counted over the samples called for both SNPs.
std::array<std::int32_t, kPairTableSize> CountTable(const StratumSamples& s, int l) {
  std::array<std::int32_t, kPairTableSize> t{};
  for (std::size_t i = 0; i < s.group.size(); ++i) {
    const int b = s.partners[l][i];
    if (s.a[i] < 0 || b < 0) continue;
    ++t[PairCell(s.group[i], s.a[i], b)];
  }
  return t;
}

// A SNP's GenotypeCounts record over the stratum's samples called for it.
std::array<std::int32_t, kGenotypeCountsSize> CountRecord(const std::vector<int>& group, const std::vector<int>& g) {
  std::array<std::int32_t, kGenotypeCountsSize> r{};
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i] < 0) continue;
    ++r[g[i]];
    ++r[GenotypeCountPosition(g[i], group[i])];
  }
  return r;
}

// Everything the filter reads of one stratum, owned.
struct StratumData {
  std::unique_ptr<FastPairStatistics> estimate;
  std::vector<std::int32_t> counts;
  std::array<std::int32_t, kGenotypeCountsSize> recordA{};
  std::vector<std::int32_t> recordsB;
  double termA = 0.0;
  std::vector<double> termsB;
  std::vector<std::uint8_t> bothB;
  std::vector<std::int32_t> columns;  // positions 3 to 8 of the partners' records, 6 arrays
  bool counted = true;  // adds to a statistic (a complete stratum of one group does not)
};

// Fills d, which must stay where it is while the run is read; `columns`: the partners'
// records also as arrays of their positions, as the screener lays them out.
StratumRun Prepare(const StratumSamples& s, const std::vector<std::array<std::int32_t, kPairTableSize>>& tables,
                   StratumData& d, bool columns) {
  StratumRun run;
  run.withCalls = s.calls;
  if (s.calls) {
    d.counts.assign(static_cast<std::size_t>(kRun) * kCountedCellsWithCalls, 0);
    for (int l = 0; l < kRun; ++l) {
      for (int g = 0; g < 2; ++g) {
        for (int c = 0; c < 9; ++c) d.counts[kCountedCellsWithCalls * l + 12 * g + c] = tables[l][9 * g + c];
      }
    }
    run.counts = d.counts.data();
    return run;
  }
  const std::int32_t ncase = static_cast<std::int32_t>(std::count(s.group.begin(), s.group.end(), 0));
  const std::int32_t nctrl = static_cast<std::int32_t>(s.group.size()) - ncase;
  if (!FastPairStatistics::Applicable(ncase, nctrl, ncase + nctrl)) {
    d.counted = false;
    return run;
  }
  d.estimate = std::make_unique<FastPairStatistics>(ncase, nctrl, ncase + nctrl);
  d.counts.assign(static_cast<std::size_t>(kRun) * kCountedCells, 0);
  for (int l = 0; l < kRun; ++l) {
    const int cells[8] = {0, 1, 3, 4, 9, 10, 12, 13};
    for (int c = 0; c < 8; ++c) d.counts[kCountedCells * l + c] = tables[l][cells[c]];
  }
  d.recordA = CountRecord(s.group, s.a);
  d.termA = d.estimate->SnpTerm(d.recordA.data());
  for (int l = 0; l < kRun; ++l) {
    const auto record = CountRecord(s.group, s.partners[l]);
    d.recordsB.insert(d.recordsB.end(), record.begin(), record.end());
    d.termsB.push_back(d.estimate->SnpTerm(record.data()));
    d.bothB.push_back(static_cast<std::uint8_t>(GenotypesOfBothGroups(record.data())));
  }
  run.complete = d.estimate.get();
  run.counts = d.counts.data();
  run.recordA = d.recordA.data();
  run.recordsB = d.recordsB.data();
  run.termA = d.termA;
  run.termsB = d.termsB.data();
  run.bothA = GenotypesOfBothGroups(d.recordA.data());
  run.bothB = d.bothB.data();
  run.stride = 1;
  if (columns) {
    // Padded by a vector's worth of entries, as the vector pass may read them.
    constexpr int kColumnStride = kRun + 8;
    d.columns.assign(6 * kColumnStride, 0);
    for (int l = 0; l < kRun; ++l) {
      for (int c = 0; c < 6; ++c) d.columns[kColumnStride * c + l] = d.recordsB[kGenotypeCountsSize * l + 3 + c];
    }
    d.termsB.resize(kColumnStride, 0.0);
    d.bothB.resize(kColumnStride, 0);
    run.termsB = d.termsB.data();
    run.bothB = d.bothB.data();
    run.columnsB = d.columns.data();
    run.columnStride = kColumnStride;
  }
  return run;
}

// A random run of `strata` strata: each partner's tables stratum after stratum, and the
// filter's verdict at the given levels and top cuts.
struct RunCase {
  std::vector<std::vector<std::int32_t>> tables;  // [partner]: strata x kPairTableSize
  std::vector<StratumSamples> samples;
};

// `calls`: some strata may have missing calls.
RunCase RandomRun(std::mt19937_64& rng, int strata, bool associated, bool calls) {
  RunCase run;
  run.tables.assign(kRun, {});
  for (int k = 0; k < strata; ++k) {
    run.samples.push_back(RandomStratum(rng, associated, calls));
    for (int l = 0; l < kRun; ++l) {
      const auto t = CountTable(run.samples.back(), l);
      run.tables[l].insert(run.tables[l].end(), t.begin(), t.end());
    }
  }
  return run;
}

// The filter's verdict on the run's first `partners` partners; interactionP 0: no
// interaction in the record rule.
std::uint64_t Keep(const RunCase& run, int partners, double pThreshold, double interactionP,
                   const StratifiedFilter::TopCuts& cuts, const PassBuild& build, bool columns) {
  const int strata = static_cast<int>(run.samples.size());
  std::int32_t ncase = 0, nctrl = 0;
  for (const StratumSamples& s : run.samples) {
    for (int g : s.group) (g == 0 ? ncase : nctrl) += 1;
  }
  // The whole sample's estimate; a run without both groups has no filter.
  if (!FastPairStatistics::Applicable(ncase, nctrl, ncase + nctrl)) return ~std::uint64_t{0};
  const FastPairStatistics whole(ncase, nctrl, ncase + nctrl);
  const StratifiedFilter filter(whole, strata, StratifiedFilter::CutsOfPValue(pThreshold, 8 * strata),
                                interactionP > 0.0 ? StratifiedFilter::CutsOfPValue(interactionP, 4 * strata)
                                                   : std::vector<double>{},
                                build.pass, build.bound);
  std::vector<StratumData> data(static_cast<std::size_t>(strata));
  std::vector<StratumRun> runs;
  for (int k = 0; k < strata; ++k) {
    std::vector<std::array<std::int32_t, kPairTableSize>> tables(kRun);
    for (int l = 0; l < kRun; ++l) {
      std::copy_n(run.tables[l].begin() + kPairTableSize * k, kPairTableSize, tables[l].begin());
    }
    StratumData& stratumData = data[static_cast<std::size_t>(k)];
    const StratumRun stratum = Prepare(run.samples[k], tables, stratumData, columns);
    if (stratumData.counted) runs.push_back(stratum);
  }
  return filter.Keep(runs.data(), static_cast<int>(runs.size()), partners, cuts);
}

// The natural log of a pair's smallest p-value of the three pair tests.
double SmallestLogP(const std::vector<std::int32_t>& tables, int strata) {
  const PairStatistics s = StratifiedPairStatistics(tables.data(), strata);
  const PairDegreesOfFreedom df = StratifiedPairDegrees(tables.data(), strata);
  return std::min({LogUpperTail(s.partialA, df.partialA), LogUpperTail(s.partialB, df.partialB),
                   LogUpperTail(s.full, df.full)});
}

TEST(StratifiedFilterTest, NoPairMeetingTheCutsIsRuledOutByAnyBuild) {
  const std::vector<PassBuild> builds = PassBuilds();
  std::mt19937_64 rng(23);
  std::uniform_int_distribution<int> partner(0, kRun - 1);
  int wanted = 0, ruledOut = 0;
  for (int trial = 0; trial < 240; ++trial) {
    const int strata = 1 + trial % 8 + (trial % 17 == 0 ? 24 : 0);
    // Half the runs of complete strata only and without the interaction's level, where the
    // bounds apply.
    const bool bounded = trial % 4 == 1 || trial % 4 == 2;
    const RunCase run = RandomRun(rng, strata, trial % 2 == 0, !bounded);
    // The levels right at one pair's smallest p-values, the top cut at another's full statistic.
    const int at = partner(rng);
    const double pThreshold = std::exp(SmallestLogP(run.tables[at], strata));
    const InteractionTest atInteraction = StratifiedInteraction(run.tables[partner(rng)].data(), strata);
    const double interactionP = bounded ? 0.0 : std::exp(LogUpperTail(atInteraction.statistic, atInteraction.df));
    StratifiedFilter::TopCuts cuts;
    if (trial % 3 == 0) cuts.full = StratifiedFullStatistic(run.tables[partner(rng)].data(), strata);
    if (trial % 5 == 0) cuts.interaction = StratifiedFullStatistic(run.tables[partner(rng)].data(), strata);
    // Some runs shorter than a whole run, ending within a vector step.
    const int partners = trial % 4 == 3 ? 1 + trial % (kRun - 1) : kRun;
    const std::uint64_t keep = Keep(run, partners, pThreshold, interactionP, cuts, builds.front(), false);
    // Each vector pass gives the scalar pass's sums, so the same verdicts at any cut, with
    // the records read either way; the bounds rule out no pair that the estimates keep.
    for (const PassBuild& build : builds) {
      for (const bool columns : {false, true}) {
        EXPECT_EQ(Keep(run, partners, pThreshold, interactionP, cuts, build, columns), keep)
            << build.name << (columns ? " by columns" : "") << " trial " << trial;
      }
    }
    EXPECT_EQ(partners == kRun ? 0 : keep >> partners, 0u) << "trial " << trial;
    for (int l = 0; l < partners; ++l) {
      const std::vector<std::int32_t>& tables = run.tables[l];
      const PairStatistics s = StratifiedPairStatistics(tables.data(), strata);
      const InteractionTest interaction = StratifiedInteraction(tables.data(), strata);
      const bool meets = MeetsPValue(s, StratifiedPairDegrees(tables.data(), strata), pThreshold) ||
                         (interactionP > 0.0 && LogUpperTail(interaction.statistic, interaction.df) <= std::log(interactionP)) ||
                         s.full >= cuts.full || interaction.statistic >= cuts.interaction;
      const bool kept = ((keep >> l) & 1) != 0;
      wanted += meets ? 1 : 0;
      ruledOut += kept ? 0 : 1;
      EXPECT_TRUE(kept || !meets) << "trial " << trial << " partner " << l << " strata " << strata;
    }
  }
  // Both sides of the cuts are well represented.
  EXPECT_GT(wanted, 240);
  EXPECT_GT(ruledOut, 500);
}

TEST(StratifiedFilterTest, RulesOutMostPairsOfNoAssociationInEveryBuild) {
  for (const PassBuild& build : PassBuilds()) {
    std::mt19937_64 rng(5);
    for (const int strata : {2, 8}) {
      int kept = 0;
      for (int trial = 0; trial < 20; ++trial) {
        const RunCase run = RandomRun(rng, strata, false, trial % 2 == 0);
        kept += std::popcount(Keep(run, kRun, 1e-6, trial % 4 == 0 ? 1e-6 : 0.0, {}, build, trial % 3 == 0));
      }
      EXPECT_LT(kept, 20 * kRun / 4) << strata << " " << build.name;
    }
  }
}

}  // namespace
}  // namespace pairscreen
