#pragma once
// The genomic inflation factor of a set of p-values.

#include <vector>

namespace pairscreen {

// Chi-square median of 1 degree of freedom, qchisq(0.5, 1).
constexpr double kChiSquareMedian1Df = 0.45493642311957283;

// lambda = qchisq(median p, 1, upper tail) / qchisq(0.5, 1), from natural-log p-values
// so that medians below the smallest double still count. NaN values are left out; with
// none left the result is NaN. The median of an even count is the mean of the middle two
// p-values, as R's median() takes it.
double InflationFactor(std::vector<double> logP);

}  // namespace pairscreen
