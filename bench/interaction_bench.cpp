// The interaction test's costs on tables of no association (two independent SNPs of
// minor allele frequency 0.05 to 0.5, half the samples cases): one exact fit, one bound,
// and the share of such tables that pass the bound at the Bonferroni cut of
// p = 20000 SNPs (counter "passing"), and the share whose twice Pearson X^2 of the full
// test reaches the first filter's cut for the interaction (counter "first_stage").
//   build/bench/interaction_bench

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/interaction_statistic.h"
#include "screen/interaction_bound.h"
#include "screen/record_rule.h"

namespace pairscreen {
namespace {

using Table = std::array<std::int32_t, kPairTableSize>;

std::vector<Table> NullTables(int samples, int count) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(samples));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Table> tables;
  for (int c = 0; c < count; ++c) {
    const double qa = 0.05 + 0.45 * u(rng), qb = 0.05 + 0.45 * u(rng);
    Table t{};
    for (int s = 0; s < samples; ++s) {
      const int a = (u(rng) < qa) + (u(rng) < qa), b = (u(rng) < qb) + (u(rng) < qb);
      ++t[static_cast<std::size_t>(PairCell(s < samples / 2 ? 0 : 1, a, b))];
    }
    tables.push_back(t);
  }
  return tables;
}

void BM_ExactFit(benchmark::State& state) {
  const std::vector<Table> tables = NullTables(static_cast<int>(state.range(0)), 1000);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeInteraction(tables[next].data()));
    next = (next + 1) % tables.size();
  }
}
BENCHMARK(BM_ExactFit)->Arg(2000)->Arg(5000);

void BM_Bound(benchmark::State& state) {
  const std::vector<Table> tables = NullTables(static_cast<int>(state.range(0)), 1000);
  const double pairs = 20000.0 * 19999.0 / 2.0;
  const InteractionCut cut = InteractionCut::OfPValue(0.05 / pairs);
  std::size_t next = 0;
  std::int64_t passing = 0, seen = 0;
  for (auto _ : state) {
    const bool kept = cut.MayMeet(tables[next].data());
    benchmark::DoNotOptimize(kept);
    passing += kept ? 1 : 0;
    ++seen;
    next = (next + 1) % tables.size();
  }
  state.counters["passing"] = static_cast<double>(passing) / static_cast<double>(seen);
}
BENCHMARK(BM_Bound)->Arg(2000)->Arg(5000);

// 2 X^2 of the full test (group by the nine joint genotypes).
double TwicePearsonOfFullTest(const Table& t) {
  double n = 0, cases = 0;
  for (int c = 0; c < 9; ++c) {
    n += t[c] + t[9 + c];
    cases += t[c];
  }
  double x2 = 0;
  for (int c = 0; c < 9; ++c) {
    const double joint = t[c] + t[9 + c];
    if (joint == 0) continue;
    const double e0 = joint * cases / n, e1 = joint - e0;
    x2 += (t[c] - e0) * (t[c] - e0) / e0 + (t[9 + c] - e1) * (t[9 + c] - e1) / e1;
  }
  return 2 * x2;
}

// The share passing over many more tables than the timing loop sees.
void BM_ShareOfNullPassing(benchmark::State& state) {
  const std::vector<Table> tables = NullTables(static_cast<int>(state.range(0)), 200000);
  const double pairs = 20000.0 * 19999.0 / 2.0;
  const InteractionCut cut = InteractionCut::OfPValue(0.05 / pairs);
  const std::array<double, 9> fullCuts = cut.FullStatisticCuts(static_cast<std::int32_t>(state.range(0)));
  std::int64_t passing = 0, firstStage = 0;
  for (auto _ : state) {
    passing = firstStage = 0;
    for (const Table& t : tables) {
      passing += cut.MayMeet(t.data()) ? 1 : 0;
      firstStage += TwicePearsonOfFullTest(t) >= fullCuts[static_cast<std::size_t>(FullDegreesOfFreedom(t.data()))];
    }
  }
  state.counters["passing"] = static_cast<double>(passing) / static_cast<double>(tables.size());
  // Those the first filter keeps for the interaction (it bounds the full statistic by this).
  state.counters["first_stage"] = static_cast<double>(firstStage) / static_cast<double>(tables.size());
}
BENCHMARK(BM_ShareOfNullPassing)->Arg(2000)->Arg(5000)->Iterations(1);

}  // namespace
}  // namespace pairscreen
