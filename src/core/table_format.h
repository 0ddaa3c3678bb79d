#pragma once
// Text of the numbers in the tab-separated result tables.

#include <string>

namespace pairscreen {

// What printf("%f") prints, except that a NaN of either sign prints "nan".
std::string FormatStatistic(double value);

// The p-value whose natural logarithm is logP, in the form of printf("%.4g"): 0.05, 1,
// 0.0001234, 3.162e-12. A p-value below the double range still prints its digits
// (3.162e-412), never 0. NaN prints "nan".
std::string FormatPValue(double logP);

// The %.4g form of exp(logP) computed from the logarithm alone, for p-values that %.4g
// writes with an exponent (below 9.9995e-5). Exposed for its tests.
std::string FormatTinyPValue(double logP);

}  // namespace pairscreen
