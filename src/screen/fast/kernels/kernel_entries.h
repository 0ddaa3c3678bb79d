#pragma once
// Entry points of the per-instruction-set counting kernels. They take raw pointers and
// sizes rather than a PlaneArena so that no inline function of a shared header is ever
// emitted from a translation unit built with extra instruction-set flags: the linker keeps
// one copy of such a function, and an AVX-512 copy would break the program on older CPUs.

#include <cstdint>

namespace pairscreen::kernels {

// Words [begin, end) of each plane of a group, both multiples of 8.
struct WordRange {
  std::int64_t begin;
  std::int64_t end;
};

// Where one tile's planes live: a's block, the first partner's block, and the arena layout;
// and which words of the planes are counted (all of them, or one range of samples of a
// large cohort, see SampleRanges in pair_kernels.h).
struct TileGeometry {
  const std::uint64_t* aBlock;
  const std::uint64_t* firstPartnerBlock;
  std::int64_t strideWords;   // distance between consecutive SNP blocks
  std::int64_t caseWords;     // padded words of one case plane (multiple of 8)
  std::int64_t controlWords;  // padded words of one control plane (multiple of 8)
  WordRange caseRange;
  WordRange controlRange;
};

// Writes the eight counted cells of each of `partners` consecutive partners to counts.
using RawTileFunction = void (*)(const TileGeometry& geometry, std::int32_t partners,
                                 std::int32_t* counts);

// Three planes per group (missing calls): 24 counts per partner, see CountTile3.
void CountTileGeneric3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTilePopcnt3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx23(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512Bw3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512VpopcntZmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512VpopcntYmm3(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);

void CountTileGeneric(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTilePopcnt(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx2(const TileGeometry& geometry, std::int32_t partners, std::int32_t* counts);
void CountTileAvx512Bw(const TileGeometry& geometry, std::int32_t partners,
                       std::int32_t* counts);
void CountTileAvx512VpopcntZmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts);
void CountTileAvx512VpopcntYmm(const TileGeometry& geometry, std::int32_t partners,
                               std::int32_t* counts);

// ---- The pair filter (screen/fast/pair_filter.h) ----------------------------------------

constexpr int kCountsComplete = 8;     // counts per partner of CountTile
constexpr int kCountsWithCalls = 24;   // of CountTile3
// A table of cuts indexed by the number of genotype pairs that hold a sample (0 to 9),
// padded to a whole vector.
constexpr int kFilledCuts = 16;

// One run of complete-data pairs: SNP a against `partners` consecutive partners.
struct FilterRun {
  // Up to this many samples the filter works in 32-bit integers and floats, sixteen pairs
  // a step (nctrl x O and ncase x O stay below 2^31); beyond, in doubles, eight a step.
  static constexpr std::int32_t kNarrowSamples = 46340;
  const std::int32_t* counts;  // CountTile's counts of the run
  std::int32_t partners;       // at most 64
  const std::int32_t* rowRecord;  // a's GenotypeCounts record
  // partnerColumns[c][b]: position c + 3 of the record of the run's partner b; these and
  // the partner cuts may be read up to 15 entries beyond the run.
  const std::int32_t* const* partnerColumns;  // 6 columns
  const double* partnerCuts;   // per partner: the cut on the weighted squares from its term
  double rowCut;               // the cut from a's term and the full-test cuts
  double n;
  double ncase;
  // The narrow path: the same cuts rounded down to floats, and the group sizes.
  bool narrow;
  const float* partnerCutsNarrow;
  float rowCutNarrow;
  std::int32_t ncaseCount;
  std::int32_t nctrlCount;
  // When not null, one more cut on the weighted squares (and its float form) by the
  // number of the pair's genotype pairs that hold a sample: kFilledCuts entries each.
  const double* filledCuts;
  const float* filledCutsNarrow;
};

// One run with missing calls: each pair's own margins, one cut on 2 X^2 for every pair.
struct FilterRun3 {
  const std::int32_t* counts;  // CountTile3's counts of the run
  std::int32_t partners;       // at most 64
  double cut;
  // When not null, one more cut on 2 X^2 by the number of the pair's genotype pairs that
  // hold a sample: kFilledCuts entries.
  const double* filledCuts;
};

// Bit b of the result set: the filter cannot rule out the pair of the run's partner b.
using FilterRunFunction = std::uint64_t (*)(const FilterRun& run);
using FilterRun3Function = std::uint64_t (*)(const FilterRun3& run);

// ---- The stratified filter's pass over a stratum of complete data -------------------------
// (screen/fast/stratified_filter.h)

constexpr int kRecordSize = 9;  // entries of a GenotypeCounts record

// SNP a against `partners` consecutive partners in one stratum whose SNPs' records are every
// table's margins.
struct StratumPass {
  const std::int32_t* counts;    // CountTile's counts of the run, kCountsComplete a partner
  std::int32_t partners;         // 1 to 64
  const std::int32_t* recordA;   // a's GenotypeCounts record in the stratum
  const std::int32_t* recordsB;  // the partners' records, consecutive
  // Null, or positions 3 to 8 of the same records as six arrays `columnStride` entries
  // apart, consecutive partners in each; then `stride` is 1, and these, termsB and bothB
  // are read as whole vectors, up to 7 entries beyond the pass's partners.
  const std::int32_t* columnsB;
  std::int64_t columnStride;
  double termA;                  // a's SnpTerm in the stratum
  const double* termsB;          // the partners' terms, `stride` entries apart
  std::uint32_t bothA;           // genotypes (bit g) a case and a control of the stratum both hold
  const std::uint8_t* bothB;     // the partners' the same, `stride` entries apart
  std::int32_t stride;
  std::int32_t n;                // the stratum's samples
  std::int32_t ncase;            // and cases
  double groupTerm;              // the stratum's xl(ncase) + xl(nctrl) - xl(n)
  const double* xlogx;           // x ln x for every x from 0 to n
};

// Where the pass adds each partner's estimates and degrees of freedom: 64 entries each,
// entry l for partner l; entries at and beyond the pass's partners are left as they are.
struct StratumSums {
  double* partialA;
  double* partialB;
  double* full;
  std::int32_t* dfA;
  std::int32_t* dfB;
  std::int32_t* dfFull;
};

// Adds each partner's estimates (of the stratum's literal statistics, within its margin) and
// degrees of freedom to the sums.
using StratumPassFunction = void (*)(const StratumPass& pass, const StratumSums& sums);

void StratumPassGeneric(const StratumPass& pass, const StratumSums& sums);
void StratumPassAvx2(const StratumPass& pass, const StratumSums& sums);
void StratumPassAvx512(const StratumPass& pass, const StratumSums& sums);

// The same with upper bounds of the stratum's real statistics in place of the estimates, for
// n <= 2^20 and without a table of x ln x: far cheaper and a little looser.
void StratumBoundGeneric(const StratumPass& pass, const StratumSums& sums);
void StratumBoundAvx2(const StratumPass& pass, const StratumSums& sums);
void StratumBoundAvx512(const StratumPass& pass, const StratumSums& sums);

// ---- The sample of tested pairs (screen/pair_screener.h, InSample) -----------------------

// Bit l of the result set when rowKey + partnerKeys[l] < below, modulo 2^64, for l below
// partners (at most 64); partnerKeys may be read up to 7 entries beyond.
using SampleRunFunction = std::uint64_t (*)(const std::uint64_t* partnerKeys, std::int32_t partners,
                                            std::uint64_t rowKey, std::uint64_t below);

std::uint64_t SampleRunGeneric(const std::uint64_t* partnerKeys, std::int32_t partners, std::uint64_t rowKey,
                               std::uint64_t below);
std::uint64_t SampleRunAvx2(const std::uint64_t* partnerKeys, std::int32_t partners, std::uint64_t rowKey,
                            std::uint64_t below);
std::uint64_t SampleRunAvx512(const std::uint64_t* partnerKeys, std::int32_t partners, std::uint64_t rowKey,
                              std::uint64_t below);

std::uint64_t FilterRunGeneric(const FilterRun& run);
std::uint64_t FilterRunAvx2(const FilterRun& run);
std::uint64_t FilterRunAvx512(const FilterRun& run);
std::uint64_t FilterRun3Generic(const FilterRun3& run);
std::uint64_t FilterRun3Avx2(const FilterRun3& run);
std::uint64_t FilterRun3Avx512(const FilterRun3& run);

}  // namespace pairscreen::kernels
