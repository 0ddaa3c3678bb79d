// The running list of first-ranked pairs: a bounded max-heap whose top is the entry that
// the next better one replaces.

#include "core/top_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pairscreen {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Relative slack below the statistic whose tail equals the cut, so that rounding in the
// quantile never rejects a pair whose p-value would be kept; pairs in the slack just get
// their p-value computed and compared exactly.
constexpr double kStatisticCutSlack = 1e-7;

// Strict rank order: smaller full-test log p first, then pair order.
bool RanksBefore(const TopPairs::Entry& x, const TopPairs::Entry& y) {
  if (x.logPFull != y.logPFull) return x.logPFull < y.logPFull;
  if (x.snpA != y.snpA) return x.snpA < y.snpA;
  return x.snpB < y.snpB;
}

}  // namespace

TopPairs::TopPairs(std::size_t capacity) : capacity_(capacity) {
  heap_.reserve(capacity);
  // With no room, no log p passes the cut: every comparison with NaN is false.
  SetCut(capacity == 0 ? std::numeric_limits<double>::quiet_NaN() : kInfinity);
}

void TopPairs::SetCut(double cut) {
  cut_ = cut;
  staleStatisticCuts_ = (1u << kCachedDegrees) - 1;
}

void TopPairs::RefreshStatisticCut(int df) {
  double statistic;
  if (std::isnan(cut_)) {
    statistic = kInfinity;  // nothing is kept; an infinite statistic slips through harmlessly
  } else if (cut_ >= 0.0) {
    statistic = -kInfinity;  // every log p is at most 0
  } else if (df == 0) {
    statistic = kInfinity;  // no degrees of freedom: log p = 0, above the cut
  } else {
    const double quantile = UpperTailQuantile(cut_, df);
    statistic = quantile - quantile * kStatisticCutSlack;
  }
  statisticCut_[df] = statistic;
  staleStatisticCuts_ &= ~(1u << df);
}

bool TopPairs::Offer(const Entry& entry) {
  if (std::isnan(entry.logPFull) || capacity_ == 0) return false;
  if (heap_.size() < capacity_) {
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), RanksBefore);
    if (heap_.size() == capacity_) SetCut(heap_.front().logPFull);
    return true;
  }
  if (!RanksBefore(entry, heap_.front())) return false;
  std::pop_heap(heap_.begin(), heap_.end(), RanksBefore);
  heap_.back() = entry;
  std::push_heap(heap_.begin(), heap_.end(), RanksBefore);
  if (heap_.front().logPFull != cut_) SetCut(heap_.front().logPFull);
  return true;
}

void TopPairs::Merge(const TopPairs& other) {
  for (const Entry& entry : other.heap_) {
    if (WouldKeep(entry.logPFull)) Offer(entry);
  }
}

std::vector<TopPairs::Entry> TopPairs::Sorted() const {
  std::vector<Entry> sorted = heap_;
  std::sort(sorted.begin(), sorted.end(), RanksBefore);
  return sorted;
}

}  // namespace pairscreen
