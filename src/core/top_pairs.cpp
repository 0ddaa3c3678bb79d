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

}  // namespace

// Strict rank order: smaller log p first, then pair order.
bool TopPairs::RanksBefore(const Entry& x, const Entry& y) const {
  const double px = RankLogP(x), py = RankLogP(y);
  if (px != py) return px < py;
  if (x.snpA != y.snpA) return x.snpA < y.snpA;
  return x.snpB < y.snpB;
}

TopPairs::TopPairs(std::size_t capacity, bool byInteraction) : capacity_(capacity), byInteraction_(byInteraction) {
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
  if (std::isnan(RankLogP(entry)) || capacity_ == 0) return false;
  const auto ranksBefore = [this](const Entry& x, const Entry& y) { return RanksBefore(x, y); };
  if (heap_.size() < capacity_) {
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), ranksBefore);
    if (heap_.size() == capacity_) SetCut(RankLogP(heap_.front()));
    return true;
  }
  if (!RanksBefore(entry, heap_.front())) return false;
  std::pop_heap(heap_.begin(), heap_.end(), ranksBefore);
  heap_.back() = entry;
  std::push_heap(heap_.begin(), heap_.end(), ranksBefore);
  if (RankLogP(heap_.front()) != cut_) SetCut(RankLogP(heap_.front()));
  return true;
}

void TopPairs::Merge(const TopPairs& other) {
  for (const Entry& entry : other.heap_) {
    if (WouldKeep(RankLogP(entry))) Offer(entry);
  }
}

std::vector<TopPairs::Entry> TopPairs::Sorted() const {
  std::vector<Entry> sorted = heap_;
  std::sort(sorted.begin(), sorted.end(), [this](const Entry& x, const Entry& y) { return RanksBefore(x, y); });
  return sorted;
}

}  // namespace pairscreen
