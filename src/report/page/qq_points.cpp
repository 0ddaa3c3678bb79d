#include "report/page/qq_points.h"

#include <algorithm>
#include <cmath>

namespace pairscreen {
namespace {

std::vector<double> SortedFinite(const std::vector<double>& values) {
  std::vector<double> sorted;
  sorted.reserve(values.size());
  for (const double value : values) {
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

  auto pointAt = [&](double logP, bool fromTail) {
    double rank = CountAtOrBelow(tail, logP);
    if (!sample.empty()) rank = std::max(rank, CountAtOrBelow(sample, logP) / sampleFraction);
    rank = std::clamp(rank, 1.0, tested);
    const double expectedP = (rank - 0.5) / tested;
    return QqPoint{-std::log10(expectedP), -logP / std::log(10.0), fromTail};
  };

  std::vector<QqPoint> points;
  points.reserve(tail.size() + sample.size());
  for (const double logP : tail) points.push_back(pointAt(logP, true));
  for (const double logP : sample) points.push_back(pointAt(logP, false));
  std::sort(points.begin(), points.end(), [](const QqPoint& a, const QqPoint& b) {
    return a.observed != b.observed ? a.observed < b.observed : a.fromTail < b.fromTail;
  });
  return points;
}

}  // namespace pairscreen
