#pragma once
// The pairs with the smallest full-test p-values among all pairs a screen offers.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/chi_square.h"

namespace pairscreen {

// Keeps the `capacity` pairs that rank first: smallest full-test log p (or interaction
// log p), ties by the first SNP's index, then the second's. The kept set depends only on the pairs offered, not on
// their order, so per-thread or per-shard instances merged together keep the same pairs
// as one instance offered every pair. Offer each pair once.
class TopPairs {
 public:
  struct Entry {
    std::int32_t snpA;
    std::int32_t snpB;
    double partialA;  // the three likelihood-ratio statistics
    double partialB;
    double full;
    double logPPartialA;  // their upper-tail p-values, as natural logarithms
    double logPPartialB;
    double logPFull;
    PairDegreesOfFreedom df;
    std::int32_t nCase;  // samples of each group in the pair's table
    std::int32_t nControl;
    // The interaction test, when the run has it (not a number and 0 otherwise).
    double interaction;
    double logPInteraction;
    std::int32_t dfInteraction;
    // 1: an entry of a list ranked by the interaction's log p (--top-interaction).
    std::int32_t rankedByInteraction;
  };

  // byInteraction: ranks by logPInteraction instead of logPFull (the same tie rule).
  explicit TopPairs(std::size_t capacity, bool byInteraction = false);

  // The log p an entry is ranked by.
  double RankLogP(const Entry& e) const { return byInteraction_ ? e.logPInteraction : e.logPFull; }

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return heap_.size(); }

  // False when Offer would certainly reject an entry of this full-test log p; true means
  // it may be kept (a tie with the last kept entry is settled by pair order). NaN: false.
  bool WouldKeep(double logPFull) const { return logPFull <= cut_; }

  // The same question asked of the full statistic and its degrees of freedom, before the
  // p-value is computed: false means the pair's p-value could not make the list, so the
  // screen may skip computing it. Conservative near the cut; NaN statistic: false.
  bool MayKeepStatistic(double full, int df) {
    if (df < 0 || df >= kCachedDegrees) return !std::isnan(full);
    return full >= StatisticCut(df);
  }
  // The cut MayKeepStatistic applies at df (0 to 8) degrees of freedom: a full statistic
  // below it cannot make the list. The screen's shared collector publishes these.
  double StatisticCut(int df) {
    if (staleStatisticCuts_ & (1u << df)) RefreshStatisticCut(df);
    return statisticCut_[df];
  }
  static constexpr int kDegrees = 9;  // of a full test: 0 to 8

  // Keeps the entry if it ranks among the first `capacity` offered so far; returns
  // whether it was kept. An entry whose full-test log p is NaN is never kept.
  bool Offer(const Entry& entry);

  // Offers every entry that `other` keeps.
  void Merge(const TopPairs& other);

  // Full-test log p of the last-ranked kept entry (+inf while the list is not full).
  double LastKeptLogP() const { return cut_; }

  // The kept entries, first-ranked first.
  std::vector<Entry> Sorted() const;

 private:
  static constexpr int kCachedDegrees = kDegrees;

  void SetCut(double cut);
  void RefreshStatisticCut(int df);

  bool RanksBefore(const Entry& x, const Entry& y) const;

  std::size_t capacity_;
  bool byInteraction_;
  std::vector<Entry> heap_;  // max-heap: the last-ranked kept entry on top
  double cut_;               // log p of the top once full; +inf until then
  std::array<double, kCachedDegrees> statisticCut_{};
  std::uint32_t staleStatisticCuts_ = 0;  // bit df set: statisticCut_[df] needs recomputing
};

}  // namespace pairscreen
