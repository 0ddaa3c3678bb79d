// Speed of the literal engine's building blocks: the two single-word bit counts, the
// plane counts behind GenotypeCounts and PairTable, and one pair's statistics. The
// counting of whole pairs and tiles is measured in pair_kernels_bench.
//
// Counters:
//   items_per_second  words counted per second (bit counts, plane counts) or pairs whose
//                     statistics were computed per second (PairStatistics).
//   bytes_per_second  plane bytes read per second (plane counts).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/statistics.h"
#include "screen/association_list.h"
#include "screen/record_rule.h"
#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"

namespace pairscreen {
namespace {

// Word counts of one plane: 1 to 2000 words, i.e. up to 128000 samples of a group;
// 40 and 157 are the planes of 5000 and 20000 samples split evenly into the two groups.
constexpr std::int64_t kPlaneWords[] = {1, 2, 8, 40, 157, 1000, 2000};

std::vector<Word> RandomWords(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Word> words(count);
  for (Word& w : words) w = rng();
  return words;
}

// ---- One word ----------------------------------------------------------------------------

constexpr std::size_t kWordArray = 4096;

template <std::int32_t (*Count)(Word)>
void SingleWordCount(benchmark::State& state) {
  BuildPopCountTable();
  const std::vector<Word> words = RandomWords(kWordArray, 1);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const Word w : words) sum += Count(w);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}

void BM_BitCountSwar(benchmark::State& state) { SingleWordCount<BitCountSwar>(state); }
void BM_BitCountByTable(benchmark::State& state) { SingleWordCount<BitCountByTable>(state); }
BENCHMARK(BM_BitCountSwar);
BENCHMARK(BM_BitCountByTable);

// ---- One plane ---------------------------------------------------------------------------

void BM_PlaneBitCount(benchmark::State& state) {
  BuildPopCountTable();
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::vector<Word> plane = RandomWords(static_cast<std::size_t>(count), 2);
  for (auto _ : state) {
    std::int32_t bits = PlaneBitCount(plane.data(), count);
    benchmark::DoNotOptimize(bits);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * count * static_cast<std::int64_t>(sizeof(Word)));
}

void BM_PlaneAndBitCount(benchmark::State& state) {
  BuildPopCountTable();
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::vector<Word> planeA = RandomWords(static_cast<std::size_t>(count), 3);
  const std::vector<Word> planeB = RandomWords(static_cast<std::size_t>(count), 4);
  for (auto _ : state) {
    std::int32_t bits = PlaneAndBitCount(planeA.data(), planeB.data(), count);
    benchmark::DoNotOptimize(bits);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * 2 * count *
                          static_cast<std::int64_t>(sizeof(Word)));
}

void PlaneWordArgs(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t words : kPlaneWords) bench->Arg(words);
}
BENCHMARK(BM_PlaneBitCount)->Apply(PlaneWordArgs);
BENCHMARK(BM_PlaneAndBitCount)->Apply(PlaneWordArgs);

// ---- One pair's statistics ----------------------------------------------------------------

struct PairInput {
  std::array<std::int32_t, kPairTableSize> table{};
  std::array<std::int32_t, kGenotypeCountsSize> countsA{};
  std::array<std::int32_t, kGenotypeCountsSize> countsB{};
};

// Hardy-Weinberg genotype of allele frequency f from one uniform draw.
int Genotype(double u, double f) {
  const double two = f * f;
  const double atLeastOne = 1.0 - (1.0 - f) * (1.0 - f);
  return static_cast<int>(u < atLeastOne) + static_cast<int>(u < two);
}

// Tables of n samples, half of them cases, for SNP pairs with allele frequencies drawn
// from [0.05, 0.5] as in generated data sets; the records are the tables' margins.
std::vector<PairInput> RealisticPairs(std::int32_t n, std::size_t count) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PairInput> pairs(count);
  for (PairInput& pair : pairs) {
    const double fA = 0.05 + 0.45 * unit(rng);
    const double fB = 0.05 + 0.45 * unit(rng);
    for (std::int32_t s = 0; s < n; ++s) {
      const int k = s < n / 2 ? kCaseGroup : kControlGroup;
      const int i = Genotype(unit(rng), fA);
      const int j = Genotype(unit(rng), fB);
      ++pair.table[PairCell(k, i, j)];
      ++pair.countsA[i];
      ++pair.countsA[GenotypeCountPosition(i, k)];
      ++pair.countsB[j];
      ++pair.countsB[GenotypeCountPosition(j, k)];
    }
  }
  return pairs;
}

void BM_PairStatistics(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::int32_t ncase = n / 2;
  const std::int32_t nctrl = n - ncase;
  // Several different tables, so that the logarithms' branches are not all learned.
  const std::vector<PairInput> pairs = RealisticPairs(n, 64);
  std::size_t next = 0;
  for (auto _ : state) {
    const PairInput& pair = pairs[next];
    next = (next + 1) % pairs.size();
    PairStatistics s = ComputePairStatistics(pair.table.data(), pair.countsA.data(),
                                             pair.countsB.data(), ncase, nctrl, n);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PairStatistics)->Arg(2000)->Arg(20000);

}  // namespace
}  // namespace pairscreen
