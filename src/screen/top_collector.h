#pragma once
// The pairs with the smallest full-test p-values among all tested pairs, gathered from
// tiles screened on any thread. Screeners read a running cut that only tightens, so that
// most pairs are passed over without a p-value.

#include <array>
#include <atomic>
#include <memory>
#include <limits>
#include <mutex>
#include <vector>

#include "core/statistics.h"
#include "core/top_pairs.h"

namespace pairscreen {

class TopCollector {
 public:
  // byInteraction: the list of --top-interaction, ranked by the interaction's log p (its
  // cuts are on the interaction statistic). interactionCapacity > 0: this collector also
  // holds that list, and Offer hands it the candidates ranked by the interaction.
  explicit TopCollector(std::size_t capacity, bool byInteraction = false, std::size_t interactionCapacity = 0);
  std::size_t capacity() const { return top_.capacity(); }
  // The interaction's list, or null.
  TopCollector* interaction() const { return interaction_.get(); }

  // A pair whose full statistic is below this cannot enter the list (its p-value at one
  // degree of freedom, the fewest a table with a p-value below 1 has, is too large).
  double StatisticCut() const { return statisticCut_.load(std::memory_order_relaxed); }
  // The same for a pair whose full test has `df` degrees of freedom (0 to 8): a larger
  // cut than StatisticCut for df above 1.
  double StatisticCutFor(int df) const {
    return df >= 0 && df < kDegrees ? degreeCut_[df].load(std::memory_order_relaxed) : StatisticCut();
  }
  // A pair whose full-test log p is above this cannot enter the list.
  double LogPCut() const { return logPCut_.load(std::memory_order_relaxed); }

  // Offers a tile's candidates. Thread-safe.
  void Offer(const std::vector<TopPairs::Entry>& candidates);

  // The kept entries, first-ranked first, with the partial tests' p-values.
  std::vector<TopPairs::Entry> Sorted() const;

 private:
  TopPairs top_;
  bool byInteraction_;
  std::unique_ptr<TopCollector> interaction_;
  std::mutex mutex_;
  std::atomic<double> statisticCut_{-std::numeric_limits<double>::infinity()};
  std::atomic<double> logPCut_{std::numeric_limits<double>::infinity()};
  static constexpr int kDegrees = TopPairs::kDegrees;
  std::array<std::atomic<double>, kDegrees> degreeCut_{};
};

// The entry of a pair: its statistics, their degrees of freedom and p-values, and its
// group sizes, from its table; with `interaction`, the interaction test too. A stratified
// screen's pair has `strata` tables in a row, and its degrees of freedom and interaction
// test are summed over them.
TopPairs::Entry MakeTopEntry(std::int32_t a, std::int32_t b, const PairStatistics& s, const std::int32_t* table,
                             bool interaction = false, int strata = 1);

// A candidate for the interaction's list, with its interaction test already computed.
TopPairs::Entry MakeInteractionCandidate(std::int32_t a, std::int32_t b, const PairStatistics& s,
                                         const std::int32_t* table, const struct InteractionTest& test,
                                         int strata = 1);

// The same for a pair offered to a TopCollector, without the partial tests' p-values
// (not a number): Sorted adds them for the few pairs it keeps.
TopPairs::Entry MakeTopCandidate(std::int32_t a, std::int32_t b, const PairStatistics& s,
                                 const std::int32_t* table, bool interaction = false, int strata = 1);

}  // namespace pairscreen
