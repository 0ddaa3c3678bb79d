#pragma once
// Counting kernels of the fast engine: for one SNP a and a run of partner SNPs b, the
// eight AND-popcounts of a PairTable's counted cells, read from a PlaneArena.
// One source is compiled once per instruction set; the kernel is chosen once at start-up.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "screen/fast/kernels/kernel_entries.h"
#include "store/plane_arena.h"

namespace pairscreen {

// Cells per partner, in PairTable order of the counted cells:
// case (0,0), case (0,1), case (1,0), case (1,1), control (0,0), (0,1), (1,0), (1,1).
constexpr int kCountedCells = 8;
// Counts per partner of the three-plane kernel: twelve slots per group, nine of them cells.
constexpr int kCountedCellsWithCalls = 24;

// Writes counts[8 * (b - bBegin) + c] for every b in [bBegin, bEnd).
using PairCountTileFunction = void (*)(const PlaneArena& arena, std::int32_t a,
                                       std::int32_t bBegin, std::int32_t bEnd,
                                       std::int32_t* counts);

// Words [begin, end) of every case plane and of every control plane: a range of samples of
// each group.
struct SampleRange {
  kernels::WordRange caseWords;
  kernels::WordRange controlWords;
};

// The same counts over one range of samples only; summed over ranges that cover the planes
// once, they are the counts of the whole planes.
using PairCountRangeFunction = void (*)(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin,
                                        std::int32_t bEnd, const SampleRange& range, std::int32_t* counts);

struct PairCountKernel {
  std::string_view name;  // "avx512bw", "avx2", "popcnt", ...
  PairCountTileFunction countTile;
  // For an arena of three planes per group (missing calls): writes
  // counts[24 * (b - bBegin) + 12 k + 3 i + j], cell (i, j) of group k, for every b.
  PairCountTileFunction countTile3;
  PairCountRangeFunction countTileRange;
  PairCountRangeFunction countTile3Range;
  // The pair filter built for the same instruction set (see pair_filter.h).
  kernels::FilterRunFunction filterRun;
  kernels::FilterRun3Function filterRun3;
  // The sample test of tested pairs for the same instruction set.
  kernels::SampleRunFunction sampleRun;
  // The stratified filter's pass over a complete stratum for the same instruction set.
  kernels::StratumPassFunction stratumPass;
  kernels::StratumPassFunction stratumBound;
};

// All of the planes' words.
SampleRange WholeSampleRange(const PlaneArena& arena);
// Ranges of samples, in order and covering every word once, so small that `partners`
// SNPs' planes over one range take at most about cacheBytes: a tile's partners then stay
// in that cache while every row of the tile is counted against them, range by range.
// One range, the whole planes, when they fit already.
std::vector<SampleRange> SampleRanges(const PlaneArena& arena, std::int32_t partners, std::int64_t cacheBytes);

// Kernels this CPU can run, best first.
std::span<const PairCountKernel> AvailablePairCountKernels();
// The kernel in use: the best available unless a test forced another.
const PairCountKernel& ActivePairCountKernel();
// Forces the kernel of that name; returns false when it is unknown or not available here.
bool ForcePairCountKernel(std::string_view name);

}  // namespace pairscreen
