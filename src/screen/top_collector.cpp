#include "screen/top_collector.h"

#include <limits>

#include "core/genotype_types.h"

namespace pairscreen {

void TopCollector::Offer(const std::vector<TopPairs::Entry>& candidates) {
  if (candidates.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TopPairs::Entry& entry : candidates) top_.Offer(entry);
  if (top_.size() == top_.capacity() && top_.capacity() > 0) {
    logPCut_.store(top_.LastKeptLogP(), std::memory_order_relaxed);
    // The list's own cuts, so that the screen and the list agree on what may be kept.
    for (int df = 0; df < kDegrees; ++df) degreeCut_[df].store(top_.StatisticCut(df), std::memory_order_relaxed);
    statisticCut_.store(top_.StatisticCut(1), std::memory_order_relaxed);
  }
}

namespace {

void AddPartialPValues(TopPairs::Entry& entry) {
  entry.logPPartialA = LogUpperTail(entry.partialA, entry.df.partialA);
  entry.logPPartialB = LogUpperTail(entry.partialB, entry.df.partialB);
}

}  // namespace

std::vector<TopPairs::Entry> TopCollector::Sorted() const {
  std::vector<TopPairs::Entry> sorted = top_.Sorted();
  for (TopPairs::Entry& entry : sorted) AddPartialPValues(entry);
  return sorted;
}

TopPairs::Entry MakeTopEntry(std::int32_t a, std::int32_t b, const PairStatistics& s, const std::int32_t* table) {
  TopPairs::Entry entry = MakeTopCandidate(a, b, s, table);
  AddPartialPValues(entry);
  return entry;
}

TopPairs::Entry MakeTopCandidate(std::int32_t a, std::int32_t b, const PairStatistics& s,
                                 const std::int32_t* table) {
  TopPairs::Entry entry{};
  entry.snpA = a;
  entry.snpB = b;
  entry.partialA = s.partialA;
  entry.partialB = s.partialB;
  entry.full = s.full;
  entry.df = PairDegrees(table);
  entry.logPPartialA = std::numeric_limits<double>::quiet_NaN();
  entry.logPPartialB = std::numeric_limits<double>::quiet_NaN();
  entry.logPFull = LogUpperTail(s.full, entry.df.full);
  for (int c = 0; c < kPairTableSize / 2; ++c) {
    entry.nCase += table[c];
    entry.nControl += table[kPairTableSize / 2 + c];
  }
  return entry;
}

}  // namespace pairscreen
