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
//   core cycles/word  the same in core cycles, by the core clock measured in the run (a
//                chain of dependent one-cycle adds timed against the TSC before each case).
//
// Floor/<mix> is the floor of each instruction mix: a loop that loads the same planes of
// the same tile, ANDs them and counts them into per-cell accumulators, and nothing else
// (no horizontal sums, no stores of counts). Each mix is built for its own instruction
// set by a target attribute and runs only where the CPU has it:
//   lookup          AVX2 nibble lookup (vpshufb), byte lanes widened by vpsadbw
//   carry-save      AVX2, a carry-save adder over two vectors, the carries looked up
//   popcnt          scalar POPCNT on 64-bit words
//   vpopcnt         AVX-512 VPOPCNTQ on zmm
// The kernels and the floors run interleaved with --benchmark_enable_random_interleaving
// (see bench/README.md), so a ratio compares figures of one run.

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <x86intrin.h>

#include <algorithm>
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

// Core cycles per TSC tick: a chain of dependent adds, one per core cycle, timed by the TSC.
double CoreCyclesPerTick() {
  constexpr std::int64_t kAdds = 4 * 20'000'000;
  std::uint64_t x = 0;
  const std::uint64_t start = __rdtsc();
  for (std::int64_t i = 0; i < kAdds / 4; ++i) {
    asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  }
  return static_cast<double>(kAdds) / static_cast<double>(__rdtsc() - start);
}

// Times work(), which counts `partners` pairs, and sets the counters.
template <class Work>
void TimeTile(benchmark::State& state, const PlaneArena& arena, std::int32_t partners, Work work) {
  const double coreCyclesPerTick = CoreCyclesPerTick();
  const std::uint64_t start = __rdtsc();
  for (auto _ : state) work();
  const std::uint64_t ticks = __rdtsc() - start;
  const double pairs = static_cast<double>(state.iterations()) * partners;
  const double ticksPerWord = static_cast<double>(ticks) / (pairs * static_cast<double>(WordsPerPair(arena)));
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
  state.counters["cycles/word"] = ticksPerWord;
  state.counters["core cycles/word"] = ticksPerWord * coreCyclesPerTick;
}

// Times countTile on a = 0 against partners 1 to `partners` and sets the counters.
void RunTile(benchmark::State& state, PairCountTileFunction countTile) {
  BuildPopCountTable();
  const PlaneArena arena = MakeTileArena(static_cast<std::int32_t>(state.range(0)));
  const auto partners = static_cast<std::int32_t>(state.range(1));
  std::vector<std::int32_t> counts(kCountedCells * partners);
  TimeTile(state, arena, partners, [&] {
    countTile(arena, 0, 1, partners + 1, counts.data());
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  });
}

// ---- The floors --------------------------------------------------------------------------
// Each counts the four cells of a against two partners at a time over one group's planes
// (words padded to a multiple of 8) and leaves its accumulators to DoNotOptimize.

struct FloorPlanes {
  const std::uint64_t* a0;
  const std::uint64_t* a1;
  const std::uint64_t* b;  // the first partner's genotype 0 plane of this group
  std::int64_t stride;     // words from one partner's block to the next
  std::int64_t words;      // of one plane; its genotype 1 plane follows
};

[[gnu::target("avx2")]] inline __m256i NibbleCount(__m256i x) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                         0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0F);
  return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(x, low)),
                         _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
}

[[gnu::target("avx2")]] inline __m256i Load256(const std::uint64_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Byte lanes of bit counts, widened every 31 vectors so that no lane overflows.
[[gnu::target("avx2")]] void FloorLookup(const FloorPlanes& f, std::int32_t partners) {
  for (std::int32_t p = 0; p + 2 <= partners; p += 2) {
    __m256i total = _mm256_setzero_si256();
    for (std::int64_t chunk = 0; chunk < f.words; chunk += 4 * 31) {
      __m256i acc[2][4];
      for (auto& cells : acc) {
        for (__m256i& cell : cells) cell = _mm256_setzero_si256();
      }
      for (std::int64_t w = chunk; w < std::min(f.words, chunk + 4 * 31); w += 4) {
        const __m256i x0 = Load256(f.a0 + w), x1 = Load256(f.a1 + w);
        for (int q = 0; q < 2; ++q) {
          const std::uint64_t* b = f.b + (p + q) * f.stride + w;
          const __m256i y0 = Load256(b), y1 = Load256(b + f.words);
          acc[q][0] = _mm256_add_epi8(acc[q][0], NibbleCount(_mm256_and_si256(x0, y0)));
          acc[q][1] = _mm256_add_epi8(acc[q][1], NibbleCount(_mm256_and_si256(x0, y1)));
          acc[q][2] = _mm256_add_epi8(acc[q][2], NibbleCount(_mm256_and_si256(x1, y0)));
          acc[q][3] = _mm256_add_epi8(acc[q][3], NibbleCount(_mm256_and_si256(x1, y1)));
        }
      }
      for (auto& cells : acc) {
        for (__m256i& cell : cells) total = _mm256_add_epi64(total, _mm256_sad_epu8(cell, _mm256_setzero_si256()));
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

// One partner at a time: per cell a vector of ones and byte lanes counting the carries.
[[gnu::target("avx2")]] void FloorCarrySave(const FloorPlanes& f, std::int32_t partners) {
  for (std::int32_t p = 0; p < partners; ++p) {
    const std::uint64_t* b = f.b + p * f.stride;
    __m256i total = _mm256_setzero_si256();
    for (std::int64_t chunk = 0; chunk < f.words; chunk += 8 * 31) {
      __m256i ones[4], twos[4];
      for (int c = 0; c < 4; ++c) ones[c] = twos[c] = _mm256_setzero_si256();
      for (std::int64_t w = chunk; w < std::min(f.words, chunk + 8 * 31); w += 8) {
        const __m256i x[2][2] = {{Load256(f.a0 + w), Load256(f.a0 + w + 4)}, {Load256(f.a1 + w), Load256(f.a1 + w + 4)}};
        const __m256i y[2][2] = {{Load256(b + w), Load256(b + w + 4)},
                                 {Load256(b + f.words + w), Load256(b + f.words + w + 4)}};
        for (int c = 0; c < 4; ++c) {
          const __m256i u = _mm256_and_si256(x[c / 2][0], y[c % 2][0]);
          const __m256i v = _mm256_and_si256(x[c / 2][1], y[c % 2][1]);
          const __m256i half = _mm256_xor_si256(u, v);
          const __m256i carries = _mm256_or_si256(_mm256_and_si256(u, v), _mm256_and_si256(half, ones[c]));
          ones[c] = _mm256_xor_si256(half, ones[c]);
          twos[c] = _mm256_add_epi8(twos[c], NibbleCount(carries));
        }
      }
      for (int c = 0; c < 4; ++c) {
        const __m256i carried = _mm256_sad_epu8(twos[c], _mm256_setzero_si256());
        total = _mm256_add_epi64(total, _mm256_add_epi64(carried, carried));
        total = _mm256_add_epi64(total, _mm256_sad_epu8(NibbleCount(ones[c]), _mm256_setzero_si256()));
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

[[gnu::target("popcnt")]] void FloorPopcnt(const FloorPlanes& f, std::int32_t partners) {
  for (std::int32_t p = 0; p + 2 <= partners; p += 2) {
    std::uint64_t acc[2][4] = {};
    for (std::int64_t w = 0; w < f.words; ++w) {
      const std::uint64_t x0 = f.a0[w], x1 = f.a1[w];
      for (int q = 0; q < 2; ++q) {
        const std::uint64_t* b = f.b + (p + q) * f.stride + w;
        const std::uint64_t y0 = b[0], y1 = b[f.words];
        acc[q][0] += static_cast<std::uint64_t>(__builtin_popcountll(x0 & y0));
        acc[q][1] += static_cast<std::uint64_t>(__builtin_popcountll(x0 & y1));
        acc[q][2] += static_cast<std::uint64_t>(__builtin_popcountll(x1 & y0));
        acc[q][3] += static_cast<std::uint64_t>(__builtin_popcountll(x1 & y1));
      }
    }
    benchmark::DoNotOptimize(acc);
  }
}

// Four partners per load of a, as the VPOPCNTDQ kernel does.
[[gnu::target("avx512f,avx512vpopcntdq")]] void FloorVpopcnt(const FloorPlanes& f, std::int32_t partners) {
  for (std::int32_t p = 0; p + 4 <= partners; p += 4) {
    __m512i acc[4][4];
    for (auto& cells : acc) {
      for (__m512i& cell : cells) cell = _mm512_setzero_si512();
    }
    for (std::int64_t w = 0; w < f.words; w += 8) {
      const __m512i x0 = _mm512_load_si512(f.a0 + w), x1 = _mm512_load_si512(f.a1 + w);
      for (int q = 0; q < 4; ++q) {
        const std::uint64_t* b = f.b + (p + q) * f.stride + w;
        const __m512i y0 = _mm512_load_si512(b), y1 = _mm512_load_si512(b + f.words);
        acc[q][0] = _mm512_add_epi64(acc[q][0], _mm512_popcnt_epi64(_mm512_and_si512(x0, y0)));
        acc[q][1] = _mm512_add_epi64(acc[q][1], _mm512_popcnt_epi64(_mm512_and_si512(x0, y1)));
        acc[q][2] = _mm512_add_epi64(acc[q][2], _mm512_popcnt_epi64(_mm512_and_si512(x1, y0)));
        acc[q][3] = _mm512_add_epi64(acc[q][3], _mm512_popcnt_epi64(_mm512_and_si512(x1, y1)));
      }
    }
    for (auto& cells : acc) {
      for (__m512i& cell : cells) benchmark::DoNotOptimize(cell);
    }
  }
}

using FloorFunction = void (*)(const FloorPlanes& f, std::int32_t partners);

// Both groups of a = 0 against partners 1 to `partners` (a multiple of 4).
void RunFloor(benchmark::State& state, FloorFunction floor) {
  const PlaneArena arena = MakeTileArena(static_cast<std::int32_t>(state.range(0)));
  const auto partners = static_cast<std::int32_t>(state.range(1));
  FloorPlanes groups[2];
  for (int k : {kCaseGroup, kControlGroup}) {
    const std::int64_t words = k == kCaseGroup ? arena.caseWords() : arena.controlWords();
    groups[k] = FloorPlanes{arena.plane(0, 0, k), arena.plane(0, 1, k), arena.plane(1, 0, k), arena.strideWords(), words};
  }
  TimeTile(state, arena, partners, [&] {
    for (const FloorPlanes& group : groups) floor(group, partners);
  });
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
  __builtin_cpu_init();
  const struct {
    const char* name;
    FloorFunction floor;
    bool supported;
  } floors[] = {
      {"lookup", &FloorLookup, __builtin_cpu_supports("avx2") != 0},
      {"carry-save", &FloorCarrySave, __builtin_cpu_supports("avx2") != 0},
      {"popcnt", &FloorPopcnt, __builtin_cpu_supports("popcnt") != 0},
      {"vpopcnt", &FloorVpopcnt,
       __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vpopcntdq") != 0},
  };
  for (const auto& f : floors) {
    if (!f.supported) continue;
    auto* bench = benchmark::RegisterBenchmark(
        (std::string("Floor/") + f.name).c_str(),
        [floor = f.floor](benchmark::State& state) { RunFloor(state, floor); });
    bench->ArgNames({"samples", "partners"})->UseRealTime();
    for (std::int32_t samples : kSampleCounts) bench->Args({samples, 16});
  }
  return true;
}

[[maybe_unused]] const bool registered = RegisterTileBenchmarks();

}  // namespace
}  // namespace pairscreen
