// The first-ranked pairs against a brute-force sort of every offered pair, the merge of
// per-thread lists, and the cheap rejections that let a screen skip work.

#include "core/top_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/chi_square.h"

namespace pairscreen {
namespace {

using Entry = TopPairs::Entry;

Entry MakeEntry(std::int32_t a, std::int32_t b, double logPFull) {
  Entry e{};
  e.snpA = a;
  e.snpB = b;
  e.logPFull = logPFull;
  e.full = -logPFull;  // a payload to check that whole entries travel
  e.nCase = a + b;
  return e;
}

// Distinct pairs in shuffled order; full-test log p drawn from few values (ties), with
// NaN, -inf (an infinite statistic) and 0 (p = 1) among them.
std::vector<Entry> RandomEntries(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<double> levels = {std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity(), 0.0, -1e4};
  for (int l = 0; l < 20; ++l) levels.push_back(-0.5 * l - 1.0);
  std::vector<Entry> entries;
  const std::int32_t snps = 80;
  for (std::int32_t a = 0; a < snps && entries.size() < count; ++a) {
    for (std::int32_t b = a + 1; b < snps && entries.size() < count; ++b) {
      entries.push_back(MakeEntry(a, b, levels[random() % levels.size()]));
    }
  }
  std::shuffle(entries.begin(), entries.end(), random);
  return entries;
}

// Every non-NaN entry sorted by log p, then pair order; the first `capacity`.
std::vector<std::pair<std::int32_t, std::int32_t>> BruteForceTop(std::vector<Entry> entries,
                                                                 std::size_t capacity) {
  std::erase_if(entries, [](const Entry& e) { return std::isnan(e.logPFull); });
  std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    if (x.logPFull != y.logPFull) return x.logPFull < y.logPFull;
    return std::make_pair(x.snpA, x.snpB) < std::make_pair(y.snpA, y.snpB);
  });
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::size_t r = 0; r < std::min(capacity, entries.size()); ++r) {
    pairs.emplace_back(entries[r].snpA, entries[r].snpB);
  }
  return pairs;
}

std::vector<std::pair<std::int32_t, std::int32_t>> PairsOf(const std::vector<Entry>& sorted) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (const Entry& e : sorted) pairs.emplace_back(e.snpA, e.snpB);
  return pairs;
}

TEST(TopPairs, KeepsTheFirstRankedOfAllOffered) {
  const std::vector<Entry> entries = RandomEntries(3000, 7);
  for (std::size_t capacity : {0u, 1u, 7u, 100u, 2500u, 5000u}) {
    TopPairs top(capacity);
    for (const Entry& e : entries) {
      const bool mayKeep = top.WouldKeep(e.logPFull);
      const bool kept = top.Offer(e);
      if (!mayKeep) {
        EXPECT_FALSE(kept) << "capacity " << capacity;
      }
    }
    const std::vector<Entry> sorted = top.Sorted();
    EXPECT_EQ(PairsOf(sorted), BruteForceTop(entries, capacity)) << "capacity " << capacity;
    for (const Entry& e : sorted) {
      EXPECT_EQ(e.full, -e.logPFull);
      EXPECT_EQ(e.nCase, e.snpA + e.snpB);
    }
  }
}

TEST(TopPairs, MergedPerThreadListsKeepWhatOneListKeeps) {
  const std::vector<Entry> entries = RandomEntries(3000, 11);
  std::mt19937_64 random(3);
  for (std::size_t capacity : {1u, 50u, 400u}) {
    std::vector<TopPairs> perThread(5, TopPairs(capacity));
    for (const Entry& e : entries) perThread[random() % perThread.size()].Offer(e);
    TopPairs merged(capacity);
    for (const TopPairs& part : perThread) merged.Merge(part);
    EXPECT_EQ(PairsOf(merged.Sorted()), BruteForceTop(entries, capacity));
    // Merging into a list that already holds some of the pairs.
    TopPairs& first = perThread[0];
    for (std::size_t t = 1; t < perThread.size(); ++t) first.Merge(perThread[t]);
    EXPECT_EQ(PairsOf(first.Sorted()), BruteForceTop(entries, capacity));
  }
}

TEST(TopPairs, StatisticCutRejectsOnlyPairsThatWouldNotBeKept) {
  std::mt19937_64 random(5);
  std::gamma_distribution<double> chiSquare8(4.0, 2.0);  // chi-square with 8 df
  TopPairs top(20);
  std::vector<Entry> offered;
  int rejectedEarly = 0;
  int tested = 0;
  for (std::int32_t a = 0; a < 300; ++a) {
    for (std::int32_t b = a + 1; b < 300; ++b) {
      const int df = static_cast<int>(random() % 9);
      double statistic = chiSquare8(random) * (random() % 50 == 0 ? 3.0 : 1.0);
      if (random() % 1000 == 0) statistic = std::numeric_limits<double>::quiet_NaN();
      if (random() % 1000 == 0) statistic = -1e-9;
      Entry e = MakeEntry(a, b, LogUpperTail(statistic, df));
      offered.push_back(e);
      ++tested;
      if (!top.MayKeepStatistic(statistic, df)) {
        ++rejectedEarly;
        ASSERT_FALSE(top.Offer(e)) << "statistic " << statistic << " df " << df;
      } else {
        top.Offer(e);
      }
    }
  }
  EXPECT_EQ(PairsOf(top.Sorted()), BruteForceTop(offered, 20));
  // Nearly every pair is below the cut once the list is full.
  EXPECT_GT(rejectedEarly, tested * 9 / 10);
}

TEST(TopPairs, StatisticCutAtTheEdge) {
  TopPairs top(1);
  EXPECT_TRUE(top.MayKeepStatistic(0.0, 8));  // not full: everything may be kept
  EXPECT_FALSE(top.MayKeepStatistic(std::numeric_limits<double>::quiet_NaN(), 8));
  top.Offer(MakeEntry(3, 4, LogUpperTail(50.0, 8)));
  EXPECT_TRUE(top.MayKeepStatistic(50.0, 8));  // a tie is settled by pair order
  EXPECT_TRUE(top.MayKeepStatistic(50.1, 8));
  EXPECT_FALSE(top.MayKeepStatistic(50.0 * (1 - 1e-6), 8));
  EXPECT_FALSE(top.MayKeepStatistic(1e6, 0));  // no degrees of freedom: p = 1
  // Same log p at fewer degrees of freedom needs a smaller statistic.
  const double sameTailAt2 = UpperTailQuantile(LogUpperTail(50.0, 8), 2);
  EXPECT_TRUE(top.MayKeepStatistic(sameTailAt2, 2));
  EXPECT_FALSE(top.MayKeepStatistic(sameTailAt2 * (1 - 1e-6), 2));
  // A list of p = 1 pairs keeps any pair.
  TopPairs ones(1);
  ones.Offer(MakeEntry(0, 1, 0.0));
  EXPECT_TRUE(ones.MayKeepStatistic(0.0, 0));
  EXPECT_TRUE(ones.MayKeepStatistic(-1e-9, 8));
  // No room: nothing is kept.
  TopPairs none(0);
  EXPECT_FALSE(none.WouldKeep(-1e9));
  EXPECT_FALSE(none.MayKeepStatistic(1e9, 8));
  EXPECT_FALSE(none.Offer(MakeEntry(0, 1, -1e9)));
}

}  // namespace
}  // namespace pairscreen
