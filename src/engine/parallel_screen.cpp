#include "engine/parallel_screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/fast_statistics.h"
#include "engine/pair_kernels.h"
#include "engine/parallel_for.h"

namespace pairscreen {
namespace {

// Rows screened together over one tile of partners, so that the tile's planes are read
// from cache by every row of the group.
constexpr std::int32_t kRowGroup = 64;
// Partners per tile: at most 64, and at most about 1 MiB of planes so that a tile stays
// in L2 while the rows of a group pass over it (about 80 KB at n = 5000, 40 partners at
// n = 100000).
constexpr std::int32_t kMaxTilePartners = 64;
constexpr std::int64_t kTileBytes = std::int64_t{1} << 20;

std::int32_t TilePartners(const PlaneArena& arena) {
  const std::int64_t snpBytes = std::max<std::int64_t>(arena.strideWords() * 8, 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(kTileBytes / snpBytes, 4, kMaxTilePartners));
}

struct PairRecord {
  std::int32_t snpA;
  std::int32_t snpB;
  PairStatistics statistics;
};

// The records of one block of rows, and where each row's records end.
struct BlockResult {
  std::vector<PairRecord> records;
  std::vector<std::size_t> rowEnd;
};

struct Block {
  std::int32_t firstRow;
  std::int32_t endRow;
};

// Splits rows 0 .. p-2 into blocks of one row group each (fewer rows when there are too
// few rows for every thread to get several blocks). Rows get shorter down the triangle,
// so the blocks handed out first are the largest and the last ones small: the threads
// finish together without a balancing step.
std::vector<Block> SplitTriangle(std::int32_t p, int threads) {
  const std::int64_t rows = p - 1;
  const std::int32_t blockRows =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(rows / (static_cast<std::int64_t>(threads) * 4), 1, kRowGroup));
  std::vector<Block> blocks;
  for (std::int32_t first = 0; first < rows; first += blockRows) {
    blocks.push_back({first, static_cast<std::int32_t>(std::min<std::int64_t>(first + blockRows, rows))});
  }
  return blocks;
}

class BlockScreener {
 public:
  BlockScreener(const ScreenInputs& inputs, const FastPairStatistics* fast,
                const std::vector<double>& snpTerms)
      : in_(inputs), fast_(fast), snpTerms_(snpTerms), kernel_(ActivePairCountKernel()),
        tilePartners_(TilePartners(*inputs.arena)) {}

  void Screen(const Block& block, BlockResult& result) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(tilePartners_) * kCountedCells);
    std::vector<PairRecord> rowRecords[kRowGroup];
    for (std::int32_t group = block.firstRow; group < block.endRow; group += kRowGroup) {
      const std::int32_t groupEnd = std::min(group + kRowGroup, block.endRow);
      for (std::int32_t tile = group + 1; tile < in_.p; tile += tilePartners_) {
        const std::int32_t tileEnd = std::min(tile + tilePartners_, in_.p);
        for (std::int32_t a = group; a < groupEnd; ++a) {
          if (!(in_.marginal[a] < kMarginalGate)) continue;
          const std::int32_t first = std::max(tile, a + 1);
          if (first >= tileEnd) continue;
          kernel_.countTile(*in_.arena, a, first, tileEnd, counts.data());
          ScreenTile(a, first, tileEnd, counts.data(), rowRecords[a - group]);
        }
      }
      for (std::int32_t a = group; a < groupEnd; ++a) {
        auto& records = rowRecords[a - group];
        result.records.insert(result.records.end(), records.begin(), records.end());
        result.rowEnd.push_back(result.records.size());
        records.clear();
      }
    }
  }

 private:
  const std::int32_t* CountsOf(std::int32_t s) const {
    return in_.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
  }

  void ScreenTile(std::int32_t a, std::int32_t first, std::int32_t end, const std::int32_t* counts,
                  std::vector<PairRecord>& records) const {
    const std::int32_t* countsA = CountsOf(a);
    for (std::int32_t b = first; b < end; ++b, counts += kCountedCells) {
      if (!PassesMarginalGate(in_.marginal[a], in_.marginal[b])) continue;
      std::int32_t table[kPairTableSize];
      table[0] = counts[0];
      table[1] = counts[1];
      table[3] = counts[2];
      table[4] = counts[3];
      table[9] = counts[4];
      table[10] = counts[5];
      table[12] = counts[6];
      table[13] = counts[7];
      const std::int32_t* countsB = CountsOf(b);
      DerivePairTableCells(table, countsA, countsB);
      if (fast_ != nullptr && !fast_->MayMeetRecordRule(fast_->Estimate(table, snpTerms_[a], snpTerms_[b]))) {
        continue;
      }
      const PairStatistics statistics = ComputePairStatistics(table, countsA, countsB, in_.ncase, in_.nctrl, in_.n);
      if (MeetsRecordRule(statistics)) records.push_back({a, b, statistics});
    }
  }

  const ScreenInputs& in_;
  const FastPairStatistics* fast_;
  const std::vector<double>& snpTerms_;
  const PairCountKernel& kernel_;
  const std::int32_t tilePartners_;
};

// Appends finished blocks to the list in block order and prints their progress lines,
// row by row, as the literal screening would.
class OrderedCommitter {
 public:
  OrderedCommitter(const std::vector<Block>& blocks, std::vector<BlockResult>& results,
                   AssociationList& list)
      : blocks_(blocks), results_(results), list_(list), done_(blocks.size(), false) {}

  void Finish(std::size_t block) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[block] = true;
    if (failed_) return;
    while (next_ < blocks_.size() && done_[next_]) {
      try {
        Commit(next_);
      } catch (...) {
        failed_ = true;  // the run ends with this failure; no later block may follow it
        throw;
      }
      ++next_;
    }
  }

 private:
  void Commit(std::size_t index) {
    BlockResult& result = results_[index];
    std::size_t record = 0;
    for (std::int32_t a = blocks_[index].firstRow; a < blocks_[index].endRow; ++a) {
      const std::size_t end = result.rowEnd[a - blocks_[index].firstRow];
      for (; record < end; ++record) {
        const PairRecord& r = result.records[record];
        AppendAssociationRecord(list_, r.snpA, r.snpB, r.statistics.partialA, r.statistics.partialB,
                                r.statistics.full);
      }
      PrintProgressAfter(a);
    }
    result = BlockResult();
  }

  const std::vector<Block>& blocks_;
  std::vector<BlockResult>& results_;
  AssociationList& list_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
  bool failed_ = false;
  std::mutex mutex_;
};

}  // namespace

void ParallelScreenPairs(const ScreenInputs& inputs, AssociationList& list, int threads) {
  PrintThresholdLines();
  if (inputs.p <= 1) return;
  std::unique_ptr<FastPairStatistics> fast;
  std::vector<double> snpTerms;
  if (FastPairStatistics::Applicable(inputs.ncase, inputs.nctrl, inputs.n)) {
    fast = std::make_unique<FastPairStatistics>(inputs.ncase, inputs.nctrl, inputs.n);
    snpTerms.resize(static_cast<std::size_t>(inputs.p));
    for (std::int32_t s = 0; s < inputs.p; ++s) {
      snpTerms[s] = fast->SnpTerm(inputs.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s);
    }
  }
  const std::vector<Block> blocks = SplitTriangle(inputs.p, threads);
  std::vector<BlockResult> results(blocks.size());
  OrderedCommitter committer(blocks, results, list);
  BlockScreener screener(inputs, fast.get(), snpTerms);
  ParallelFor(threads, static_cast<std::int64_t>(blocks.size()), [&](std::int64_t b) {
    screener.Screen(blocks[b], results[b]);
    committer.Finish(static_cast<std::size_t>(b));
  });
}

}  // namespace pairscreen
