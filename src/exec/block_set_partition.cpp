#include "exec/block_set_partition.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

namespace pairscreen {
namespace {

constexpr std::int32_t kTileColumns = ScreenPlan::kTileColumns;
// Larger plans keep to the bisection: their table of pairs by column block grows as the
// square of the blocks.
constexpr std::int32_t kMostColumnBlocks = 2048;
constexpr int kMostBlocks = 24;
// Sets of k of m blocks are searched only when there are at most this many.
constexpr std::int64_t kMostSets = 6000;
constexpr int kRestarts = 6;
// More parts than this keep to the bisection: from 64 parts on, sets of at most
// kMostBlocks blocks were not found to touch fewer SNPs than its rectangles, and the
// greedy cover's time grows with the parts.
constexpr int kMostParts = 48;

std::int64_t Choose(int m, int k) {
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * (m - k + i) / i;
  return c;
}

// Pairs of the plan by the column block of the first SNP and of the second.
class BlockPairs {
 public:
  explicit BlockPairs(const ScreenPlan& plan)
      : columnBlocks_(plan.p() > 1 ? (plan.p() - 1) / kTileColumns + 1 : 0) {
    if (columnBlocks_ > kMostColumnBlocks) return;
    pairs_.assign(static_cast<std::size_t>(columnBlocks_) * columnBlocks_, 0);
    for (std::int32_t band = 0; band < plan.bandCount(); ++band) {
      for (std::int32_t t = 0; t < plan.TilesInBand(band); ++t) {
        const Tile tile = plan.TileOfBand(band, t);
        at(tile.firstRow / kTileColumns, tile.firstColumn / kTileColumns) += ScreenPlan::PairsIn(tile);
      }
    }
  }
  bool usable() const { return columnBlocks_ >= 2 && columnBlocks_ <= kMostColumnBlocks; }
  std::int32_t columnBlocks() const { return columnBlocks_; }
  std::int64_t& at(std::int32_t row, std::int32_t column) {
    return pairs_[static_cast<std::size_t>(row) * columnBlocks_ + column];
  }
  std::int64_t at(std::int32_t row, std::int32_t column) const {
    return pairs_[static_cast<std::size_t>(row) * columnBlocks_ + column];
  }

 private:
  std::int32_t columnBlocks_;
  std::vector<std::int64_t> pairs_;
};

// m blocks of nearly equal numbers of column blocks, and the pairs of each pair of blocks
// (i <= j at i * m + j).
struct Blocks {
  int m = 0;
  std::vector<std::int32_t> blockOfColumnBlock;
  std::vector<std::int64_t> snps;  // per block
  std::vector<std::int64_t> pairs;
  std::int64_t total = 0;

  Blocks(const BlockPairs& cells, int blocks, std::int32_t p) : m(blocks) {
    const std::int32_t c = cells.columnBlocks();
    snps.assign(static_cast<std::size_t>(m), 0);
    for (std::int32_t b = 0; b < c; ++b) {
      const int block = static_cast<int>(static_cast<std::int64_t>(b) * m / c);
      blockOfColumnBlock.push_back(block);
      snps[block] += std::min(p, (b + 1) * kTileColumns) - b * kTileColumns;
    }
    pairs.assign(static_cast<std::size_t>(m) * m, 0);
    for (std::int32_t r = 0; r < c; ++r) {
      for (std::int32_t col = r; col < c; ++col) {
        pairs[Index(blockOfColumnBlock[r], blockOfColumnBlock[col])] += cells.at(r, col);
      }
    }
    total = std::accumulate(pairs.begin(), pairs.end(), std::int64_t{0});
  }
  std::size_t Index(int i, int j) const { return static_cast<std::size_t>(std::min(i, j)) * m + std::max(i, j); }
};

std::vector<int> Members(std::uint32_t set) {
  std::vector<int> members;
  for (int b = 0; set != 0; ++b, set >>= 1) {
    if (set & 1u) members.push_back(b);
  }
  return members;
}

// The largest flow through a small graph (Dinic's method, whole pairs as capacities).
class Flow {
 public:
  explicit Flow(int nodes) : edges_(static_cast<std::size_t>(nodes)) {}
  // Returns the edge's position, for its flow after the run.
  std::size_t Add(int from, int to, std::int64_t capacity) {
    edges_[from].push_back({to, capacity, edges_[to].size()});
    edges_[to].push_back({from, 0, edges_[from].size() - 1});
    return edges_[from].size() - 1;
  }
  std::int64_t Run(int source, int sink) {
    std::int64_t flow = 0;
    while (Levels(source, sink)) {
      next_.assign(edges_.size(), 0);
      while (const std::int64_t pushed = Push(source, sink, std::numeric_limits<std::int64_t>::max())) flow += pushed;
    }
    return flow;
  }
  // Flow through the edge `position` out of `from`: what its reverse edge holds.
  std::int64_t FlowOf(int from, std::size_t position) const {
    const Edge& e = edges_[from][position];
    return edges_[e.to][e.reverse].capacity;
  }

 private:
  struct Edge {
    int to;
    std::int64_t capacity;
    std::size_t reverse;
  };
  bool Levels(int source, int sink) {
    level_.assign(edges_.size(), -1);
    std::vector<int> queue{source};
    level_[source] = 0;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (const Edge& e : edges_[queue[q]]) {
        if (e.capacity > 0 && level_[e.to] < 0) {
          level_[e.to] = level_[queue[q]] + 1;
          queue.push_back(e.to);
        }
      }
    }
    return level_[sink] >= 0;
  }
  std::int64_t Push(int node, int sink, std::int64_t limit) {
    if (node == sink) return limit;
    for (std::size_t& i = next_[node]; i < edges_[node].size(); ++i) {
      Edge& e = edges_[node][i];
      if (e.capacity <= 0 || level_[e.to] != level_[node] + 1) continue;
      const std::int64_t pushed = Push(e.to, sink, std::min(limit, e.capacity));
      if (pushed > 0) {
        e.capacity -= pushed;
        edges_[e.to][e.reverse].capacity += pushed;
        return pushed;
      }
    }
    return 0;
  }
  std::vector<std::vector<Edge>> edges_;
  std::vector<int> level_;
  std::vector<std::size_t> next_;
};

// Sets of blocks and the pairs each screens of each pair of blocks.
struct Design {
  std::vector<std::uint32_t> sets;
  std::vector<std::vector<std::int64_t>> share;  // [pair of blocks][part]
  std::int64_t touched = 0;                      // the most SNPs of any set
};

// Shares the pairs of blocks among the sets so that set s has `wanted[s]` pairs; false
// when no sharing does.
bool ShareBlockPairs(const Blocks& blocks, Design& design, const std::vector<std::int64_t>& wanted) {
  const int m = blocks.m;
  const int parts = static_cast<int>(design.sets.size());
  const int pairNodes = m * m;
  const int source = pairNodes + parts, sink = source + 1;
  Flow flow(sink + 1);
  std::vector<std::vector<std::pair<int, std::size_t>>> edges(static_cast<std::size_t>(pairNodes));
  for (int i = 0; i < m; ++i) {
    for (int j = i; j < m; ++j) {
      const std::size_t index = blocks.Index(i, j);
      if (blocks.pairs[index] > 0) flow.Add(source, static_cast<int>(index), blocks.pairs[index]);
    }
  }
  for (int s = 0; s < parts; ++s) {
    const std::vector<int> members = Members(design.sets[s]);
    for (std::size_t a = 0; a < members.size(); ++a) {
      for (std::size_t b = a; b < members.size(); ++b) {
        const std::size_t index = blocks.Index(members[a], members[b]);
        if (blocks.pairs[index] == 0) continue;
        edges[index].push_back({s, flow.Add(static_cast<int>(index), pairNodes + s, blocks.pairs[index])});
      }
    }
    flow.Add(pairNodes + s, sink, wanted[s]);
  }
  if (flow.Run(source, sink) != blocks.total) return false;
  design.share.assign(static_cast<std::size_t>(pairNodes), std::vector<std::int64_t>(static_cast<std::size_t>(parts), 0));
  for (int index = 0; index < pairNodes; ++index) {
    for (const auto& [s, position] : edges[index]) design.share[index][s] = flow.FlowOf(index, position);
  }
  return true;
}

// Pairs of blocks in the set, weighed by `weigh(pair of blocks)`.
template <typename Weigh>
std::int64_t Gain(const Blocks& blocks, std::uint32_t set, const Weigh& weigh) {
  std::int64_t gain = 0;
  const std::vector<int> members = Members(set);
  for (std::size_t a = 0; a < members.size(); ++a) {
    for (std::size_t b = a; b < members.size(); ++b) gain += weigh(blocks.Index(members[a], members[b]));
  }
  return gain;
}

// Starting from `seed`, a greedy cover of every pair of blocks by `parts` sets of k
// blocks (the candidates in the order of this restart), the rest of the sets spread over
// the least covered pairs; false when the cover needs more sets or the pairs cannot be
// shared equally.
bool GreedyDesign(const Blocks& blocks, const std::vector<std::uint32_t>& seed,
                  const std::vector<std::uint32_t>& candidates, int parts, const std::vector<std::int64_t>& wanted,
                  Design& design) {
  std::vector<int> cover(blocks.pairs.size(), 0);
  design.sets.clear();
  std::int64_t uncovered = blocks.total;
  while (static_cast<int>(design.sets.size()) < parts) {
    const bool covering = uncovered > 0;
    std::uint32_t chosen = 0;
    if (design.sets.size() < seed.size()) {
      chosen = seed[design.sets.size()];
    } else {
      std::int64_t best = -1;
      for (const std::uint32_t set : candidates) {
        const std::int64_t gain = Gain(blocks, set, [&](std::size_t index) {
          return covering ? (cover[index] == 0 ? blocks.pairs[index] : 0) : blocks.pairs[index] / (cover[index] + 1);
        });
        if (gain > best) {
          best = gain;
          chosen = set;
        }
      }
    }
    design.sets.push_back(chosen);
    const std::vector<int> members = Members(chosen);
    for (std::size_t a = 0; a < members.size(); ++a) {
      for (std::size_t b = a; b < members.size(); ++b) {
        const std::size_t index = blocks.Index(members[a], members[b]);
        if (cover[index]++ == 0) uncovered -= blocks.pairs[index];
      }
    }
  }
  if (uncovered > 0 || !ShareBlockPairs(blocks, design, wanted)) return false;
  design.touched = 0;
  for (const std::uint32_t set : design.sets) {
    std::int64_t snps = 0;
    for (const int b : Members(set)) snps += blocks.snps[b];
    design.touched = std::max(design.touched, snps);
  }
  return true;
}

// The m turns of a set of k residues mod m whose differences give every nonzero residue,
// so that they cover every pair of m blocks with m sets (as a projective plane does:
// {0, 1, 3, 9} mod 13); the first such set in increasing order, none when there is none.
std::vector<std::uint32_t> CyclicCover(const std::vector<std::uint32_t>& sets, int m) {
  for (const std::uint32_t base : sets) {
    if ((base & 1u) == 0) continue;
    const std::vector<int> members = Members(base);
    std::vector<char> difference(static_cast<std::size_t>(m), 0);
    for (const int a : members) {
      for (const int b : members) difference[(a - b + m) % m] = 1;
    }
    if (std::count(difference.begin(), difference.end(), 1) < m) continue;
    std::vector<std::uint32_t> turns;
    for (int shift = 0; shift < m; ++shift) {
      std::uint32_t turned = 0;
      for (const int a : members) turned |= 1u << ((a + shift) % m);
      turns.push_back(turned);
    }
    return turns;
  }
  return {};
}

// Every set of k of m blocks, as bit masks in increasing order.
std::vector<std::uint32_t> SetsOf(int m, int k) {
  std::vector<std::uint32_t> sets;
  for (std::uint32_t set = (1u << k) - 1; set < (1u << m);) {
    sets.push_back(set);
    const std::uint32_t low = set & (~set + 1u), ripple = set + low;
    set = (((ripple ^ set) >> 2) / low) | ripple;
  }
  return sets;
}

// The candidates in a fixed shuffled order of restart r (r = 0: increasing).
std::vector<std::uint32_t> Shuffled(std::vector<std::uint32_t> sets, int restart) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(restart);
  for (std::size_t i = sets.size(); restart > 0 && i > 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(sets[i - 1], sets[(state >> 33) % i]);
  }
  return sets;
}

// Each pair of blocks' tiles in plan order cut into runs, one for each part with a share,
// at the tile whose middle pair passes the share's end. A tile without pairs goes to a
// part whose set holds its blocks.
std::vector<std::vector<std::int64_t>> TilesOfDesign(const ScreenPlan& plan, const Blocks& blocks,
                                                     const Design& design) {
  const int parts = static_cast<int>(design.sets.size());
  std::vector<std::vector<std::int64_t>> result(static_cast<std::size_t>(parts));
  std::vector<std::int64_t> done(blocks.pairs.size(), 0);
  std::int64_t index = 0;
  for (std::int32_t band = 0; band < plan.bandCount(); ++band) {
    for (std::int32_t t = 0; t < plan.TilesInBand(band); ++t, ++index) {
      const Tile tile = plan.TileOfBand(band, t);
      const std::size_t pair = blocks.Index(blocks.blockOfColumnBlock[tile.firstRow / kTileColumns],
                                            blocks.blockOfColumnBlock[tile.firstColumn / kTileColumns]);
      const std::int64_t pairs = ScreenPlan::PairsIn(tile);
      const std::int64_t middle = 2 * done[pair] + pairs;  // twice the position of the tile's middle pair
      done[pair] += pairs;
      const std::vector<std::int64_t>& share = design.share[pair];
      int part = -1;
      std::int64_t end = 0;
      for (int s = 0; s < parts; ++s) {
        if (share[s] == 0) continue;
        part = s;
        end += share[s];
        if (middle < 2 * end) break;
      }
      for (int s = 0; part < 0 && s < parts; ++s) {
        const std::uint32_t both = (1u << blocks.blockOfColumnBlock[tile.firstRow / kTileColumns]) |
                                   (1u << blocks.blockOfColumnBlock[tile.firstColumn / kTileColumns]);
        if ((design.sets[s] & both) == both) part = s;
      }
      result[std::max(part, 0)].push_back(index);
    }
  }
  return result;
}

}  // namespace

std::vector<std::vector<std::int64_t>> BlockSetPartition(const ScreenPlan& plan, int parts, std::int64_t touchedBelow) {
  if (parts < 2 || parts > kMostParts) return {};
  const BlockPairs cells(plan);
  if (!cells.usable()) return {};
  struct Candidate {
    int m, k;
  };
  std::vector<Candidate> candidates;
  for (int m = 3; m <= std::min(kMostBlocks, cells.columnBlocks()); ++m) {
    for (int k = 2; k < m; ++k) {
      // Fewer sets cannot cover every pair of m blocks (the Schoenheim bound).
      const int cover = (m * ((m - 1 + k - 2) / (k - 1)) + k - 1) / k;
      if (cover <= parts && Choose(m, k) <= kMostSets) candidates.push_back({m, k});
    }
  }
  // Fewest blocks per set first: the first design found is about the best.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.k * y.m < y.k * x.m; });
  // The blocks of each m, made once: their table of pairs costs the square of the
  // column blocks.
  std::vector<std::unique_ptr<Blocks>> blocksOf(static_cast<std::size_t>(kMostBlocks) + 1);
  for (const Candidate& c : candidates) {
    if (!blocksOf[c.m]) blocksOf[c.m] = std::make_unique<Blocks>(cells, c.m, plan.p());
    const Blocks& blocks = *blocksOf[c.m];
    std::vector<std::int64_t> smallest = blocks.snps;
    std::sort(smallest.begin(), smallest.end());
    if (std::accumulate(smallest.begin(), smallest.begin() + c.k, std::int64_t{0}) >= touchedBelow) continue;
    std::vector<std::int64_t> wanted(static_cast<std::size_t>(parts), blocks.total / parts);
    for (std::int64_t s = 0; s < blocks.total % parts; ++s) ++wanted[s];
    const std::vector<std::uint32_t> sets = SetsOf(c.m, c.k);
    const std::vector<std::uint32_t> cyclic = c.m <= parts ? CyclicCover(sets, c.m) : std::vector<std::uint32_t>{};
    Design best;
    for (int restart = cyclic.empty() ? 1 : 0; restart <= kRestarts; ++restart) {
      Design design;
      const std::vector<std::uint32_t> seed = restart == 0 ? cyclic : std::vector<std::uint32_t>{};
      if (!GreedyDesign(blocks, seed, Shuffled(sets, restart), parts, wanted, design)) continue;
      if (design.touched < touchedBelow && (best.sets.empty() || design.touched < best.touched)) {
        best = std::move(design);
      }
    }
    if (!best.sets.empty()) return TilesOfDesign(plan, blocks, best);
  }
  return {};
}

}  // namespace pairscreen
