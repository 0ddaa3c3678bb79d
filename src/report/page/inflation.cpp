/*
 * Finds the median of the p-values in log space, turns it into a chi-square quantile and divides
 * that by the quantile expected under the null. A median p of 0.5 gives 1.
 */
#include "report/page/inflation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#define MATHLIB_STANDALONE
#include <Rmath.h>

namespace pairscreen {
namespace {

// log((exp(a) + exp(b)) / 2) without leaving log space.
double LogMeanOfTwo(double a, double b) {
  const double high = std::max(a, b);
  const double low = std::min(a, b);
  // With both values at minus infinity, low - high would be NaN.
  if (high == -std::numeric_limits<double>::infinity()) return high;
  return high + std::log1p(std::exp(low - high)) - std::log(2.0);
}

}  // namespace

double InflationFactor(std::vector<double> logP) {
  // NaN has no place in an ordering, so it must go before nth_element.
  std::erase_if(logP, [](double value) { return std::isnan(value); });
  if (logP.empty()) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t middle = logP.size() / 2;
  std::nth_element(logP.begin(), logP.begin() + static_cast<std::ptrdiff_t>(middle), logP.end());
  double logMedian = logP[middle];
  if (logP.size() % 2 == 0) {
    // Everything before the middle is now no larger than it, so the largest of that part is the
    // lower of the two middle values.
    const double below = *std::max_element(logP.begin(), logP.begin() + static_cast<std::ptrdiff_t>(middle));
    logMedian = LogMeanOfTwo(below, logMedian);
  }
  // A log p a rounding step above 0 is p = 1.
  logMedian = std::min(logMedian, 0.0);
  const double quantile = qchisq(logMedian, 1.0, /*lower_tail=*/0, /*log_p=*/1);
  return quantile / kChiSquareMedian1Df;
}

}  // namespace pairscreen
