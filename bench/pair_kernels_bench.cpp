// Speed of the counting kernels on one tile: SNP a against a run of partners, for 1000 to
// 100000 samples (half cases), each kernel this CPU can run against the literal path
// (eight PlaneAndBitCount calls per pair).
//
// Tiles of 512 partners are the engine's working size; from 20000 samples on, their planes
// outgrow the L2 cache, so they stream from L3 and measure memory more than counting.
// Tiles of 16 partners stay in L1/L2 and show the counting rate itself.
//
// Counters:
//   pairs/s      pairs counted per second of wall-clock time.
//   cycles/word  time-stamp-counter ticks per word ANDed, where the words of one pair are
//                those of b's planes ANDed with a's: 8 plane-ANDs per pair, four over the
//                case words and four over the control words, i.e.
//                4 * (nLongIntcase + nLongIntctrl) unpadded words per pair.
//                The TSC ticks at the CPU's nominal clock, not its actual core clock, so
//                these are nominal-clock cycles (under turbo the core does more per tick).

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "screen/fast/kernels/pair_kernels.h"
#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"
#include "store/plane_arena.h"

namespace pairscreen {
namespace {

constexpr std::int32_t kMaxPartners = 512;
constexpr std::int32_t kSampleCounts[] = {1000, 5000, 20000, 100000};

// One a and kMaxPartners partners with random genotypes, every sample in exactly one plane
// of 0, 1 or (not stored) 2.
PlaneArena MakeTileArena(std::int32_t samples) {
  const std::int32_t cases = samples / 2;
  const std::int32_t controls = samples - cases;
  PlaneArena arena(kMaxPartners + 1, (cases + 63) / 64, (controls + 63) / 64);
  std::mt19937_64 rng(12345);
  for (std::int32_t s = 0; s <= kMaxPartners; ++s) {
    for (int k : {kCaseGroup, kControlGroup}) {
      const std::int32_t n = k == kCaseGroup ? cases : controls;
      Word* planes[2] = {arena.plane(s, 0, k), arena.plane(s, 1, k)};
      for (std::int32_t i = 0; i < n; ++i) {
        const auto g = rng() % 3;
        if (g < 2) planes[g][i / 64] |= Word{1} << (i % 64);
      }
    }
  }
  return arena;
}

std::int64_t WordsPerPair(const PlaneArena& arena) {
  return 4 * (std::int64_t{arena.nLongIntcase()} + arena.nLongIntctrl());
}

// The literal path: the eight counts of each pair by per-plane AND and table count.
void LiteralTile(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin,
                 std::int32_t bEnd, std::int32_t* counts) {
  for (std::int32_t b = bBegin; b < bEnd; ++b) {
    std::int32_t* cell = counts + kCountedCells * (b - bBegin);
    for (int k : {kCaseGroup, kControlGroup}) {
      const std::int32_t words = k == kCaseGroup ? arena.nLongIntcase() : arena.nLongIntctrl();
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
          *cell++ = PlaneAndBitCount(arena.plane(a, i, k), arena.plane(b, j, k), words);
        }
      }
    }
  }
}

// Times countTile on a = 0 against partners 1 to `partners` and sets the counters.
void RunTile(benchmark::State& state, PairCountTileFunction countTile) {
  BuildPopCountTable();
  const PlaneArena arena = MakeTileArena(static_cast<std::int32_t>(state.range(0)));
  const auto partners = static_cast<std::int32_t>(state.range(1));
  std::vector<std::int32_t> counts(kCountedCells * partners);
  const std::uint64_t start = __rdtsc();
  for (auto _ : state) {
    countTile(arena, 0, 1, partners + 1, counts.data());
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
  const std::uint64_t ticks = __rdtsc() - start;
  const double pairs = static_cast<double>(state.iterations()) * partners;
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
  state.counters["cycles/word"] =
      static_cast<double>(ticks) / (pairs * static_cast<double>(WordsPerPair(arena)));
}

// Registers one benchmark per path (each kernel, then the literal one), sample count and
// tile size.
bool RegisterTileBenchmarks() {
  std::vector<std::pair<std::string, PairCountTileFunction>> paths;
  for (const PairCountKernel& kernel : AvailablePairCountKernels()) {
    paths.emplace_back(std::string(kernel.name), kernel.countTile);
  }
  paths.emplace_back("literal", &LiteralTile);
  for (const auto& [name, countTile] : paths) {
    auto* bench = benchmark::RegisterBenchmark(
        ("PairCountTile/" + name).c_str(),
        [countTile = countTile](benchmark::State& state) { RunTile(state, countTile); });
    bench->ArgNames({"samples", "partners"})->UseRealTime();
    for (std::int32_t samples : kSampleCounts) {
      for (std::int32_t partners : {kMaxPartners, 16}) bench->Args({samples, partners});
    }
  }
  return true;
}

[[maybe_unused]] const bool registered = RegisterTileBenchmarks();

}  // namespace
}  // namespace pairscreen
