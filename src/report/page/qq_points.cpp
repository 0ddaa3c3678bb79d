/*
 * Turns natural-log p-values into QQ plot points by giving each a rank among all tested pairs.
 * Tail and sample are cleaned and sorted first, because a tail rank is a place in that order and a
 * sample rank is found by binary search. The merged points are then sorted for drawing.
 */
#include "report/page/qq_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pairscreen {
namespace {

std::vector<double> SortedFinite(const std::vector<double>& values) {
  std::vector<double> sorted;
  sorted.reserve(values.size());
  for (const double value : values) {
    // Drops NaN and infinities, and caps the log at 0 so that p never exceeds 1.
    if (std::isfinite(value)) sorted.push_back(std::min(value, 0.0));
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// How many of the sorted values are at or below x.
double CountAtOrBelow(const std::vector<double>& sorted, double x) {
  return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
}

}  // namespace

std::vector<QqPoint> QqPoints(const std::vector<double>& tailLogP,
                              const std::vector<double>& sampleLogP, double sampleFraction,
                              std::int64_t pairsTested) {
  if (pairsTested <= 0) return {};
  const std::vector<double> tail = SortedFinite(tailLogP);
  const bool sampleUsable = sampleFraction > 0 && sampleFraction <= 1;
  const std::vector<double> sample = sampleUsable ? SortedFinite(sampleLogP) : std::vector<double>{};
  const double tested = static_cast<double>(pairsTested);
  const double tailCount = static_cast<double>(tail.size());
  // With no tail, minus infinity lets every sampled value pass the skip test below.
  const double tailLargest = tail.empty() ? -std::numeric_limits<double>::infinity() : tail.back();

  auto pointAt = [&](double logP, double rank, bool fromTail) {
    // The scaled sample count is an estimate and can exceed the number of tested pairs.
    rank = std::clamp(rank, 1.0, tested);
    const double expectedP = (rank - 0.5) / tested;
    return QqPoint{-std::log10(expectedP), -logP / std::log(10.0), fromTail, static_cast<std::int64_t>(rank)};
  };

  std::vector<QqPoint> points;
  points.reserve(tail.size() + sample.size());
  for (std::size_t i = 0; i < tail.size(); ++i) points.push_back(pointAt(tail[i], static_cast<double>(i + 1), true));
  for (const double logP : sample) {
    if (logP < tailLargest) continue;  // in the tail, at its exact rank
    // With f = 0.1 and a tail of 100, 30 sampled values at or below give rank 300, while 3 give
    // 30, raised to 100.
    points.push_back(pointAt(logP, std::max(tailCount, CountAtOrBelow(sample, logP) / sampleFraction), false));
  }
  std::sort(points.begin(), points.end(), [](const QqPoint& a, const QqPoint& b) {
    if (a.observed != b.observed) return a.observed < b.observed;
    if (a.fromTail != b.fromTail) return a.fromTail < b.fromTail;
    // On ties the larger rank, with the smaller expected value, comes first, so expected rises
    // along with observed.
    return a.rank > b.rank;
  });
  return points;
}

}  // namespace pairscreen
