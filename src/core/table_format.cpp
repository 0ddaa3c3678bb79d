// Formatting of statistics and p-values for the result tables.

#include "core/table_format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pairscreen {
namespace {

// printf into a string of whatever length the format needs; %f of 1e300 has 300 digits.
std::string PrintDouble(const char* format, double value) {
  char small[64];
  const int length = std::snprintf(small, sizeof small, format, value);
  if (length < static_cast<int>(sizeof small)) return std::string(small, length);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Four significant digits: the mantissa rounded to thousandths.
constexpr long long kMantissaScale = 1000;

// The mantissa digits of %.4e without trailing zeros: 3162 -> "3.162", 2500 -> "2.5",
// 1000 -> "1".
std::string MantissaText(long long digits) {
  const std::string all = std::to_string(digits);
  std::string fraction = all.substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? all.substr(0, 1) : all.substr(0, 1) + "." + fraction;
}

// "e-05", "e-412": the sign and at least two exponent digits, as printf writes them.
std::string ExponentText(long long exponent) {
  const std::string digits = std::to_string(std::llabs(exponent));
  return std::string(exponent < 0 ? "e-" : "e+") + (digits.size() < 2 ? "0" : "") + digits;
}

}  // namespace

std::string FormatStatistic(double value) {
  if (std::isnan(value)) return "nan";
  return PrintDouble("%f", value);
}

std::string FormatTinyPValue(double logP) {
  // p = m x 10^e with 1 <= m < 10: split log10 p into its integer and fractional parts.
  const double log10P = logP / std::log(10.0);
  long long exponent = static_cast<long long>(std::floor(log10P));
  const double mantissa = std::pow(10.0, log10P - static_cast<double>(exponent));
  long long digits = std::llround(mantissa * static_cast<double>(kMantissaScale));
  // Rounding 9.9996 gives 10.00: one more in the exponent, as %.4g prints 1e-399.
  if (digits >= 10 * kMantissaScale) {
    digits /= 10;
    ++exponent;
  }
  return MantissaText(digits) + ExponentText(exponent);
}

std::string FormatPValue(double logP) {
  if (std::isnan(logP)) return "nan";
  const double p = std::exp(logP);
  // A normal double holds the p-value to full precision; below, exp loses digits (or
  // gives 0), so the digits come from the logarithm.
  if (p >= DBL_MIN || logP == -INFINITY) return PrintDouble("%.4g", p);
  return FormatTinyPValue(logP);
}

}  // namespace pairscreen
