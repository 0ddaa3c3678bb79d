#include "exec/tile_partition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "exec/block_set_partition.h"
#include "store/subset_store.h"

namespace pairscreen {
namespace {

// Parts of at most this many are cut after trying both directions at every level below;
// larger ones cut across their longer side.
constexpr int kSearchedParts = 32;

struct TileInfo {
  std::int64_t index;
  std::int32_t band;
  std::int32_t block;  // column block: firstColumn / kTileColumns
  std::int32_t firstColumn;
  std::int64_t pairs;
};

// A region: its tiles in row-major order (plan order) and in column-major order.
struct Region {
  std::vector<std::int32_t> rowMajor;  // positions in the tile table
  std::vector<std::int32_t> columnMajor;
};

class Partitioner {
 public:
  explicit Partitioner(const ScreenPlan& plan) : plan_(plan) {
    tiles_.reserve(static_cast<std::size_t>(plan.tileCount()));
    for (std::int64_t i = 0; i < plan.tileCount(); ++i) {
      const Tile tile = plan.TileAt(i);
      tiles_.push_back({i, tile.band, tile.firstColumn / ScreenPlan::kTileColumns, tile.firstColumn,
                        ScreenPlan::PairsIn(tile)});
    }
    member_.assign(tiles_.size(), 0);
    blockFirst_.assign(static_cast<std::size_t>(plan.p() / ScreenPlan::kTileColumns + 1), 0);
    blockStamp_.assign(blockFirst_.size(), 0);
    bandStamp_.assign(static_cast<std::size_t>(plan.bandCount() + 1), 0);
  }

  std::vector<std::vector<std::int64_t>> Run(int parts) {
    Region all;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(tiles_.size()); ++i) all.rowMajor.push_back(i);
    all.columnMajor = all.rowMajor;
    std::stable_sort(all.columnMajor.begin(), all.columnMajor.end(), [&](std::int32_t x, std::int32_t y) {
      return tiles_[x].block < tiles_[y].block;
    });
    std::vector<Region> leaves;
    Split(std::move(all), parts, &leaves);
    std::vector<std::vector<std::int64_t>> result;
    for (const Region& leaf : leaves) {
      std::vector<std::int64_t> indices;
      for (const std::int32_t t : leaf.rowMajor) indices.push_back(tiles_[t].index);
      result.push_back(std::move(indices));
    }
    return result;
  }

 private:
  // What a way of cutting gives: the most SNPs of any of its parts, and the most and
  // fewest pairs.
  struct Outcome {
    std::int64_t touched = 0;
    std::int64_t largestPairs = 0;
    std::int64_t smallestPairs = 0;
    // The larger gap between a part's pairs and `ideal`, as a fraction of it.
    double Imbalance(double ideal) const {
      return std::max(static_cast<double>(largestPairs) - ideal, ideal - static_cast<double>(smallestPairs)) / ideal;
    }
  };
  // An unequal cut is kept only if no part strays further than this from its share, or
  // than the halves' parts stray.
  static constexpr double kImbalanceAllowed = 0.01;

  static Outcome Worse(const Outcome& a, const Outcome& b) {
    return {std::max(a.touched, b.touched), std::max(a.largestPairs, b.largestPairs),
            std::min(a.smallestPairs, b.smallestPairs)};
  }

  // Cuts `region` into `parts` parts appended to `leaves` (when not null). A region of at
  // most kSearchedParts parts tries both directions, first with halves, then with a share
  // of parts / 2 - 1 or + 1 for the first part (each judged by halving below), kept
  // when it touches fewer SNPs and stays balanced: an unequal cut can leave a triangle
  // and a near square where halves leave long strips. `searchShares` is false inside
  // those trials, which keep to halves.
  Outcome Split(Region region, int parts, std::vector<Region>* leaves, bool searchShares = true) {
    if (parts <= 1) {
      const std::int64_t pairs = PairsOf(region);
      const Outcome outcome{Touched(region), pairs, pairs};
      if (leaves != nullptr) leaves->push_back(std::move(region));
      return outcome;
    }
    int share = parts / 2;
    bool byRows = RowExtent(region) >= ColumnExtent(region);
    if (parts <= kSearchedParts) {
      Outcome best;
      bool first = true;
      double allowed = kImbalanceAllowed;
      const double ideal = static_cast<double>(PairsOf(region)) / parts;
      for (const int candidate : {parts / 2, parts / 2 - 1, parts / 2 + 1}) {
        if (candidate < 1 || candidate >= parts || (candidate != parts / 2 && !searchShares)) continue;
        for (const bool rows : {true, false}) {
          const Outcome trial = Trial(region, candidate, parts, rows);
          const bool halves = candidate == parts / 2;
          if (halves) allowed = std::max(allowed, trial.Imbalance(ideal));
          if (first || (trial.touched < best.touched && (halves || trial.Imbalance(ideal) <= allowed))) {
            best = trial;
            share = candidate;
            byRows = rows;
            first = false;
          }
        }
      }
    }
    auto [first, second] = Cut(region, share, parts, byRows);
    return Worse(Split(std::move(first), share, leaves, searchShares),
                 Split(std::move(second), parts - share, leaves, searchShares));
  }

  Outcome Trial(const Region& region, int share, int parts, bool byRows) {
    auto [first, second] = Cut(region, share, parts, byRows);
    return Worse(Split(std::move(first), share, nullptr, false), Split(std::move(second), parts - share, nullptr, false));
  }

  std::int64_t PairsOf(const Region& region) const {
    std::int64_t pairs = 0;
    for (const std::int32_t t : region.rowMajor) pairs += tiles_[t].pairs;
    return pairs;
  }

  // The prefix of the region, in row-major order (byRows) or column-major order, whose
  // pairs come nearest share/parts of the region's, and the rest.
  std::pair<Region, Region> Cut(const Region& region, int share, int parts, bool byRows) {
    const std::vector<std::int32_t>& order = byRows ? region.rowMajor : region.columnMajor;
    std::int64_t total = 0;
    for (const std::int32_t t : order) total += tiles_[t].pairs;
    const double target = static_cast<double>(total) * share / parts;
    std::size_t cut = 0;
    std::int64_t sum = 0;
    while (cut < order.size() && static_cast<double>(sum + tiles_[order[cut]].pairs) <= target) {
      sum += tiles_[order[cut]].pairs;
      ++cut;
    }
    if (cut < order.size() && target - static_cast<double>(sum) > static_cast<double>(sum + tiles_[order[cut]].pairs) - target) {
      ++cut;
    }
    for (std::size_t i = 0; i < order.size(); ++i) member_[order[i]] = i < cut ? 1 : 2;
    std::pair<Region, Region> halves;
    for (const bool rows : {true, false}) {
      for (const std::int32_t t : rows ? region.rowMajor : region.columnMajor) {
        Region& half = member_[t] == 1 ? halves.first : halves.second;
        (rows ? half.rowMajor : half.columnMajor).push_back(t);
      }
    }
    return halves;
  }

  std::int64_t RowExtent(const Region& region) const {
    if (region.rowMajor.empty()) return 0;
    return tiles_[region.rowMajor.back()].band - tiles_[region.rowMajor.front()].band + 1;
  }
  std::int64_t ColumnExtent(const Region& region) const {
    if (region.columnMajor.empty()) return 0;
    return (tiles_[region.columnMajor.back()].block - tiles_[region.columnMajor.front()].block + 1) *
           (ScreenPlan::kTileColumns / ScreenPlan::kBandRows);
  }

  std::int64_t Touched(const Region& region) {
    return SpanSnpCount(Spans(region.rowMajor));
  }

 public:
  std::vector<SnpSpan> Spans(const std::vector<std::int32_t>& tiles) {
    ++stamp_;
    std::vector<std::int32_t> bands, blocks;
    for (const std::int32_t t : tiles) {
      const TileInfo& info = tiles_[t];
      if (bandStamp_[info.band] != stamp_) {
        bandStamp_[info.band] = stamp_;
        bands.push_back(info.band);
      }
      if (blockStamp_[info.block] != stamp_) {
        blockStamp_[info.block] = stamp_;
        blockFirst_[info.block] = info.firstColumn;
        blocks.push_back(info.block);
      } else {
        blockFirst_[info.block] = std::min(blockFirst_[info.block], info.firstColumn);
      }
    }
    std::vector<SnpSpan> spans;
    for (const std::int32_t band : bands) spans.push_back({plan_.BandFirstRow(band), plan_.BandEndRow(band)});
    for (const std::int32_t block : blocks) {
      spans.push_back({blockFirst_[block], std::min((block + 1) * ScreenPlan::kTileColumns, plan_.p())});
    }
    std::sort(spans.begin(), spans.end(), [](const SnpSpan& x, const SnpSpan& y) { return x.first < y.first; });
    std::vector<SnpSpan> merged;
    for (const SnpSpan& span : spans) {
      if (!merged.empty() && span.first <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, span.end);
      } else {
        merged.push_back(span);
      }
    }
    return merged;
  }

  std::int32_t PositionOf(std::int64_t index) const { return static_cast<std::int32_t>(index); }
  std::int64_t PairsOf(const std::vector<std::int32_t>& tiles) const {
    std::int64_t pairs = 0;
    for (const std::int32_t t : tiles) pairs += tiles_[t].pairs;
    return pairs;
  }

 private:
  const ScreenPlan& plan_;
  std::vector<TileInfo> tiles_;
  std::vector<char> member_;
  std::vector<std::int32_t> blockFirst_;
  std::vector<std::uint32_t> blockStamp_;
  std::vector<std::uint32_t> bandStamp_;
  std::uint32_t stamp_ = 0;
};

}  // namespace

namespace {

// Parts of sets of blocks may stray this far from an equal share of the pairs.
constexpr double kBlockSetImbalanceAllowed = 0.01;

// The most SNPs any part touches, and the largest gap of a part's pairs from an equal
// share, as a fraction of that share.
struct PartsCost {
  std::int64_t touched = 0;
  double imbalance = 0;
};

// One table of the plan's tiles serves every part.
PartsCost CostOf(Partitioner& partitioner, const std::vector<std::vector<std::int64_t>>& parts) {
  PartsCost cost;
  std::vector<std::int64_t> pairs;
  for (const std::vector<std::int64_t>& part : parts) {
    std::vector<std::int32_t> positions;
    positions.reserve(part.size());
    for (const std::int64_t index : part) positions.push_back(partitioner.PositionOf(index));
    cost.touched = std::max<std::int64_t>(cost.touched, SpanSnpCount(partitioner.Spans(positions)));
    pairs.push_back(partitioner.PairsOf(positions));
  }
  const double ideal = static_cast<double>(std::accumulate(pairs.begin(), pairs.end(), std::int64_t{0})) /
                       static_cast<double>(parts.size());
  for (const std::int64_t sum : pairs) {
    if (ideal > 0) cost.imbalance = std::max(cost.imbalance, std::abs(static_cast<double>(sum) - ideal) / ideal);
  }
  return cost;
}

}  // namespace

// The bisection, unless parts made of sets of blocks touch fewer SNPs at about the same
// balance.
std::vector<std::vector<std::int64_t>> PartitionPlan(const ScreenPlan& plan, int parts) {
  Partitioner partitioner(plan);
  std::vector<std::vector<std::int64_t>> bisected = partitioner.Run(std::max(parts, 1));
  if (parts < 2) return bisected;
  const PartsCost bisection = CostOf(partitioner, bisected);
  std::vector<std::vector<std::int64_t>> sets = BlockSetPartition(plan, parts, bisection.touched);
  if (sets.empty()) return bisected;
  const PartsCost design = CostOf(partitioner, sets);
  const bool balanced = design.imbalance <= std::max(kBlockSetImbalanceAllowed, bisection.imbalance);
  return design.touched < bisection.touched && balanced ? std::move(sets) : std::move(bisected);
}

std::vector<SnpSpan> SnpsTouched(const ScreenPlan& plan, const std::vector<std::int64_t>& tiles) {
  Partitioner partitioner(plan);
  std::vector<std::int32_t> positions;
  positions.reserve(tiles.size());
  for (const std::int64_t index : tiles) positions.push_back(partitioner.PositionOf(index));
  return partitioner.Spans(positions);
}

std::int64_t PairsOfTiles(const ScreenPlan& plan, const std::vector<std::int64_t>& tiles) {
  std::int64_t pairs = 0;
  for (const std::int64_t index : tiles) pairs += ScreenPlan::PairsIn(plan.TileAt(index));
  return pairs;
}

}  // namespace pairscreen
