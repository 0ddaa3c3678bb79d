#pragma once
// A screener takes one tile of the plan and returns the tile's records, in pair order;
// it may be called for different tiles from several threads at once.

#include <cstdint>
#include <array>
#include <limits>
#include <vector>

#include "core/statistics.h"
#include "core/top_pairs.h"
#include "screen/record_rule.h"
#include "screen/screen_plan.h"

namespace pairscreen {

struct PairRecord {
  std::int32_t snpA;
  std::int32_t snpB;
  PairStatistics statistics;
};

// A pair kept for a follow-up beyond the record rule, with its table.
struct TablePair {
  std::int32_t snpA;
  std::int32_t snpB;
  PairStatistics statistics;
  std::array<std::int32_t, kPairTableSize> table;
};

struct TileResult {
  std::vector<PairRecord> records;
  // End of each row's records: row firstRow + r ends at rowEnd[r]; may be empty when the
  // tile has no record.
  std::vector<std::uint32_t> rowEnd;
  // Pairs whose statistics were tested (both SNPs passed the gate).
  std::int64_t pairsTested = 0;
  // Pairs that may rank among the first by full-test p-value, when a top list is kept,
  // and by the interaction's p-value (rankedByInteraction), when that list is kept.
  std::vector<TopPairs::Entry> topCandidates;
  // Full-test log p of the tile's pairs in the deterministic sample of tested pairs, and
  // with the interaction test its log p of the same pairs in the same order (else none).
  std::vector<double> sampledLogPFull;
  std::vector<double> sampledLogPInteraction;
  // Pairs not recorded that meet the follow-up p-value threshold, in pair order.
  std::vector<TablePair> followUps;
  // The 2x3x3 table of each record, in record order, when the run keeps them (else none).
  std::vector<std::array<std::int32_t, kPairTableSize>> recordTables;

  // Nothing to commit: no pair was tested or kept.
  bool empty() const {
    return records.empty() && pairsTested == 0 && topCandidates.empty() && sampledLogPFull.empty() &&
           sampledLogPInteraction.empty() && followUps.empty();
  }
};

class PairScreener {
 public:
  virtual ~PairScreener() = default;
  virtual void Screen(const Tile& tile, TileResult& result) const = 0;
};

// What every screener reads: per SNP the GenotypeCounts record and the marginal statistic,
// the group sizes and the rule.
struct ScreenInputs {
  std::int32_t p;
  std::int32_t n;
  std::int32_t ncase;
  std::int32_t nctrl;
  const std::int32_t* genotypeCounts;
  const double* marginal;
  RecordRule rule;
  // When not null, screeners offer the pairs that may rank first here (the pairs that may
  // rank first by the interaction's p-value too, when it holds that list).
  class TopCollector* top = nullptr;
  // A tested pair is in the sample when InSample of its SNPs' keys (0: no sample).
  std::uint64_t sampleBelow = 0;
  // Not a number: no follow-up beyond the records. Otherwise pairs with a p-value at or
  // below this are kept for the follow-up too.
  double followUpP = std::numeric_limits<double>::quiet_NaN();
  // The data-set index of each SNP when the screener's SNPs are others (null: its own).
  // A pair is kept in the order of these, its table turned to match; pairs are sampled by them.
  const std::int32_t* snpKeys = nullptr;
  // Pairs on one chromosome less than gapBp apart are not tested (0: none); each SNP's
  // chromosome number (-1: unknown) and position, by the screener's index.
  std::int64_t gapBp = 0;
  const std::int32_t* chromosome = nullptr;
  const std::int64_t* position = nullptr;
};

// The partners [first, end) of a (at most 64) closer to it than the gap on its
// chromosome, a bit each from the low bit; none without a gap.
inline std::uint64_t PartnersWithinGap(const ScreenInputs& in, std::int32_t a, std::int32_t first, std::int32_t end) {
  if (in.gapBp <= 0 || in.chromosome[a] < 0) return 0;
  const std::int32_t chromosome = in.chromosome[a];
  const std::int64_t position = in.position[a];
  std::uint64_t close = 0;
  for (std::int32_t b = first; b < end; ++b) {
    const std::int64_t apart = in.position[b] - position;
    const bool within = in.chromosome[b] == chromosome && apart < in.gapBp && -apart < in.gapBp;
    close |= static_cast<std::uint64_t>(within) << (b - first);
  }
  return close;
}

// A SNP's key for the sample of tested pairs (named apart from the key of a sample, a
// person): pair (a, b) is in the sample when PairSamplingKey(a) + PairSamplingKey(b),
// modulo 2^64, is below the threshold. For a given a the sum is uniform over the partners
// b, so every pair is taken with the same probability; the choice depends on the pair
// alone, whoever screens it; and it costs one addition a pair.
inline std::uint64_t PairSamplingKey(std::int32_t s) {
  std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::uint32_t>(s)) + 0x9e3779b97f4a7c15ULL;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

inline bool InSample(std::uint64_t keyA, std::uint64_t keyB, std::uint64_t below) { return keyA + keyB < below; }

// The threshold for InSample that samples about `wanted` of `tested` pairs (all when
// there are fewer).
inline std::uint64_t SampleThreshold(double wanted, double tested) {
  if (!(tested > wanted)) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(wanted / tested * 18446744073709551615.0);
}

// The share of the `tested` pairs that a sample of about `wanted` of them holds.
inline double SampledFraction(double wanted, double tested) { return tested > wanted ? wanted / tested : 1.0; }


}  // namespace pairscreen
