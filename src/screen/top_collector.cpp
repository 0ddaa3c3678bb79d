/*
 * Gathers the best-ranked pairs from many threads and publishes the cuts that let screeners skip
 * hopeless ones. Candidates built by the Make functions reach Offer, which sends each to this list
 * or to the nested interaction list by its rankedByInteraction mark, then refreshes the atomic
 * cuts from the list. Offer holds the mutex but Sorted does not, so Sorted has to run when no
 * Offer is in progress.
 */
#include "screen/top_collector.h"

#include <limits>

#include "core/genotype_types.h"
#include "core/interaction_statistic.h"
#include "core/stratified_statistics.h"

namespace pairscreen {

TopCollector::TopCollector(std::size_t capacity, bool byInteraction, std::size_t interactionCapacity)
    : top_(capacity, byInteraction), byInteraction_(byInteraction) {
  // An empty list takes nothing: its cuts stay above every statistic.
  const double none = capacity == 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  statisticCut_.store(none);
  // Comparisons of order with a NaN are false, so a log p tested as at or below this cut fails.
  if (capacity == 0) logPCut_.store(std::numeric_limits<double>::quiet_NaN());
  for (auto& cut : degreeCut_) cut.store(none);
  // The nested collector gets no interaction capacity of its own, so the nesting ends at one
  // level.
  if (interactionCapacity > 0) interaction_ = std::make_unique<TopCollector>(interactionCapacity, true);
}

void TopCollector::Offer(const std::vector<TopPairs::Entry>& candidates) {
  if (candidates.empty()) return;
  std::vector<TopPairs::Entry> others;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TopPairs::Entry& entry : candidates) {
    if ((entry.rankedByInteraction != 0) == byInteraction_) {
      top_.Offer(entry);
    } else {
      others.push_back(entry);
    }
  }
  // The nested collector locks its own mutex while this one is held; the order is always outer,
  // then inner. Without a nested list these entries are dropped.
  if (interaction_ && !others.empty()) interaction_->Offer(others);
  // Until the list is full any pair may still enter, so the initial cuts stay. Relaxed stores are
  // enough: a screener that reads an older, looser cut only offers more candidates, and the list
  // itself decides.
  if (top_.size() == top_.capacity() && top_.capacity() > 0) {
    logPCut_.store(top_.LastKeptLogP(), std::memory_order_relaxed);
    // The list's own cuts, so that the screen and the list agree on what may be kept.
    for (int df = 0; df < kDegrees; ++df) degreeCut_[df].store(top_.StatisticCut(df), std::memory_order_relaxed);
    statisticCut_.store(top_.StatisticCut(1), std::memory_order_relaxed);
  }
}

namespace {

// Works from the degrees of freedom stored in the entry, so the pair's table need not be kept
// until Sorted runs.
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

TopPairs::Entry MakeTopEntry(std::int32_t a, std::int32_t b, const PairStatistics& s, const std::int32_t* table,
                             bool interaction, int strata) {
  TopPairs::Entry entry = MakeTopCandidate(a, b, s, table, interaction, strata);
  AddPartialPValues(entry);
  return entry;
}

TopPairs::Entry MakeInteractionCandidate(std::int32_t a, std::int32_t b, const PairStatistics& s,
                                         const std::int32_t* table, const InteractionTest& test, int strata) {
  // Passing false avoids computing the interaction a second time; the given test then replaces the
  // NaN placeholders, and the mark set below makes Offer route the entry to the interaction list.
  TopPairs::Entry entry = MakeTopCandidate(a, b, s, table, false, strata);
  entry.interaction = test.statistic;
  entry.dfInteraction = test.df;
  entry.logPInteraction = LogUpperTail(test.statistic, test.df);
  entry.rankedByInteraction = 1;
  return entry;
}

TopPairs::Entry MakeTopCandidate(std::int32_t a, std::int32_t b, const PairStatistics& s,
                                 const std::int32_t* table, bool interaction, int strata) {
  // The group sizes are added up in place below, so the entry has to start value-initialized.
  TopPairs::Entry entry{};
  entry.snpA = a;
  entry.snpB = b;
  entry.partialA = s.partialA;
  entry.partialB = s.partialB;
  entry.full = s.full;
  entry.df = strata > 1 ? StratifiedPairDegrees(table, strata) : PairDegrees(table);
  entry.logPPartialA = std::numeric_limits<double>::quiet_NaN();
  entry.logPPartialB = std::numeric_limits<double>::quiet_NaN();
  entry.logPFull = LogUpperTail(s.full, entry.df.full);
  for (int k = 0; k < strata; ++k) {
    // Each stratum's table holds its cases in the first half and its controls in the second: with
    // 18 cells, stratum 1 has cases at 18 to 26 and controls at 27 to 35.
    for (int c = 0; c < kPairTableSize / 2; ++c) {
      entry.nCase += table[kPairTableSize * k + c];
      entry.nControl += table[kPairTableSize * k + kPairTableSize / 2 + c];
    }
  }
  entry.interaction = std::numeric_limits<double>::quiet_NaN();
  entry.logPInteraction = std::numeric_limits<double>::quiet_NaN();
  if (interaction) {
    const InteractionTest test = strata > 1 ? StratifiedInteraction(table, strata) : ComputeInteraction(table);
    entry.interaction = test.statistic;
    entry.dfInteraction = test.df;
    entry.logPInteraction = LogUpperTail(test.statistic, test.df);
  }
  return entry;
}

}  // namespace pairscreen
