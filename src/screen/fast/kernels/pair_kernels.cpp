// Choice of the counting kernel: which instruction sets this CPU offers, the order of
// preference among them, and the adapter from a PlaneArena to the raw kernel entries.
// Built without instruction-set flags, so it runs on any x86-64 CPU.

#include "screen/fast/kernels/pair_kernels.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "screen/fast/kernels/kernel_entries.h"

namespace pairscreen {
namespace {

// Reads the tile's layout from the arena here, in baseline code, and hands raw pointers
// to the kernel (see kernel_entries.h for why the kernels never see a PlaneArena).
template <kernels::RawTileFunction raw>
void CountTileRangeWith(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin, std::int32_t bEnd,
                        const SampleRange& range, std::int32_t* counts) {
  if (bEnd <= bBegin) return;
  const kernels::TileGeometry geometry{arena.snp(a),      arena.snp(bBegin),   arena.strideWords(),
                                       arena.caseWords(), arena.controlWords(), range.caseWords,
                                       range.controlWords};
  raw(geometry, bEnd - bBegin, counts);
}

template <kernels::RawTileFunction raw>
void CountTileWith(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin,
                   std::int32_t bEnd, std::int32_t* counts) {
  CountTileRangeWith<raw>(arena, a, bBegin, bEnd, WholeSampleRange(arena), counts);
}

// What each kernel needs, as the CPU and the operating system (saved vector state) allow.
bool HasVpopcntdq() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vpopcntdq");
}
bool HasVpopcntdqVl() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vpopcntdq");
}
bool HasAvx512Bw() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("popcnt");
}
bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }
bool HasPopcnt() { return __builtin_cpu_supports("popcnt"); }
bool Always() { return true; }

struct KernelChoice {
  PairCountKernel kernel;
  bool (*supported)();
};

// Best first, by measurement on the development machine (a Xeon with AVX-512 VPOPCNTDQ;
// tile of 512 partners, 5000 samples): the zmm kernels beat their ymm twins, VPOPCNTQ by
// 1.15x (34.5 vs 30.0 million pairs/s) and the nibble lookup by 1.28x (17.8 vs 13.9), so
// 512-bit code does not lose to a lower clock here (a scalar chain measured the same
// 3.3 GHz beside zmm as beside ymm work). Only at 1000 samples, one vector per plane,
// is the ymm VPOPCNTQ kernel ahead, by under 10%.
// constexpr, so that it is set before any static initialiser elsewhere (a benchmark's
// registration, say) asks for the kernels.
constexpr KernelChoice kKernelChoices[] = {
    {{"avx512vpopcnt", &CountTileWith<kernels::CountTileAvx512VpopcntZmm>, &CountTileWith<kernels::CountTileAvx512VpopcntZmm3>, &CountTileRangeWith<kernels::CountTileAvx512VpopcntZmm>, &CountTileRangeWith<kernels::CountTileAvx512VpopcntZmm3>, &kernels::FilterRunAvx512, &kernels::FilterRun3Avx512, &kernels::SampleRunAvx512, &kernels::StratumPassAvx512, &kernels::StratumBoundAvx512}, &HasVpopcntdq},
    {{"avx512vpopcnt-ymm", &CountTileWith<kernels::CountTileAvx512VpopcntYmm>, &CountTileWith<kernels::CountTileAvx512VpopcntYmm3>, &CountTileRangeWith<kernels::CountTileAvx512VpopcntYmm>, &CountTileRangeWith<kernels::CountTileAvx512VpopcntYmm3>, &kernels::FilterRunAvx512, &kernels::FilterRun3Avx512, &kernels::SampleRunAvx512, &kernels::StratumPassAvx512, &kernels::StratumBoundAvx512}, &HasVpopcntdqVl},
    {{"avx512bw", &CountTileWith<kernels::CountTileAvx512Bw>, &CountTileWith<kernels::CountTileAvx512Bw3>, &CountTileRangeWith<kernels::CountTileAvx512Bw>, &CountTileRangeWith<kernels::CountTileAvx512Bw3>, &kernels::FilterRunAvx512, &kernels::FilterRun3Avx512, &kernels::SampleRunAvx512, &kernels::StratumPassAvx512, &kernels::StratumBoundAvx512}, &HasAvx512Bw},
    {{"avx2", &CountTileWith<kernels::CountTileAvx2>, &CountTileWith<kernels::CountTileAvx23>, &CountTileRangeWith<kernels::CountTileAvx2>, &CountTileRangeWith<kernels::CountTileAvx23>, &kernels::FilterRunAvx2, &kernels::FilterRun3Avx2, &kernels::SampleRunAvx2, &kernels::StratumPassAvx2, &kernels::StratumBoundAvx2}, &HasAvx2},
    {{"popcnt", &CountTileWith<kernels::CountTilePopcnt>, &CountTileWith<kernels::CountTilePopcnt3>, &CountTileRangeWith<kernels::CountTilePopcnt>, &CountTileRangeWith<kernels::CountTilePopcnt3>, &kernels::FilterRunGeneric, &kernels::FilterRun3Generic, &kernels::SampleRunGeneric, &kernels::StratumPassGeneric, &kernels::StratumBoundGeneric}, &HasPopcnt},
    {{"generic", &CountTileWith<kernels::CountTileGeneric>, &CountTileWith<kernels::CountTileGeneric3>, &CountTileRangeWith<kernels::CountTileGeneric>, &CountTileRangeWith<kernels::CountTileGeneric3>, &kernels::FilterRunGeneric, &kernels::FilterRun3Generic, &kernels::SampleRunGeneric, &kernels::StratumPassGeneric, &kernels::StratumBoundGeneric}, &Always},
};

std::vector<PairCountKernel> FindAvailableKernels() {
  // Needed when this runs from a static initialiser, ahead of libgcc's own.
  __builtin_cpu_init();
  std::vector<PairCountKernel> available;
  for (const KernelChoice& choice : kKernelChoices) {
    if (choice.supported()) available.push_back(choice.kernel);
  }
  return available;
}

std::atomic<const PairCountKernel*> forcedKernel{nullptr};

std::int64_t RoundUpToVector(std::int64_t words) { return (words + 7) / 8 * 8; }

}  // namespace

SampleRange WholeSampleRange(const PlaneArena& arena) {
  return {{0, arena.caseWords()}, {0, arena.controlWords()}};
}

std::vector<SampleRange> SampleRanges(const PlaneArena& arena, std::int32_t partners, std::int64_t cacheBytes) {
  const std::int64_t planeWords = arena.caseWords() + arena.controlWords();
  const std::int64_t partnerBytes =
      std::int64_t{arena.planesPerGroup()} * planeWords * static_cast<std::int64_t>(sizeof(std::uint64_t));
  const std::int64_t ranges =
      std::max<std::int64_t>(1, (partnerBytes * std::max(partners, 1) + cacheBytes - 1) / std::max<std::int64_t>(cacheBytes, 1));
  if (ranges == 1) return {WholeSampleRange(arena)};
  // Each group's words in equal whole vectors; the last range takes what is left.
  const std::int64_t caseStep = RoundUpToVector((arena.caseWords() + ranges - 1) / ranges);
  const std::int64_t controlStep = RoundUpToVector((arena.controlWords() + ranges - 1) / ranges);
  std::vector<SampleRange> result;
  for (std::int64_t r = 0; r < ranges; ++r) {
    const SampleRange range{{std::min(r * caseStep, arena.caseWords()), std::min((r + 1) * caseStep, arena.caseWords())},
                            {std::min(r * controlStep, arena.controlWords()),
                             std::min((r + 1) * controlStep, arena.controlWords())}};
    if (range.caseWords.begin < range.caseWords.end || range.controlWords.begin < range.controlWords.end) {
      result.push_back(range);
    }
  }
  return result;
}

std::span<const PairCountKernel> AvailablePairCountKernels() {
  static const std::vector<PairCountKernel> available = FindAvailableKernels();
  return available;
}

const PairCountKernel& ActivePairCountKernel() {
  if (const PairCountKernel* forced = forcedKernel.load(std::memory_order_acquire)) {
    return *forced;
  }
  // The generic kernel is always available, so the list is never empty.
  static const PairCountKernel& best = AvailablePairCountKernels().front();
  return best;
}

bool ForcePairCountKernel(std::string_view name) {
  for (const PairCountKernel& kernel : AvailablePairCountKernels()) {
    if (kernel.name == name) {
      forcedKernel.store(&kernel, std::memory_order_release);
      return true;
    }
  }
  return false;
}

}  // namespace pairscreen
