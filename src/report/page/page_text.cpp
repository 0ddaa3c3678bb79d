#include "report/page/page_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pairscreen {

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string FormatStatistic(double value) {
  char buffer[512];  // "%f" of the largest double has 309 digits before the point
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

namespace {

// "%.4g" of a p-value too small for a double: mantissa and exponent from log10 p.
std::string FormatTinyPValue(double log10P) {
  double exponent = std::floor(log10P);
  char mantissaText[32];
  std::snprintf(mantissaText, sizeof mantissaText, "%.3f", std::pow(10.0, log10P - exponent));
  if (std::string(mantissaText) == "10.000") {
    exponent += 1;
    std::snprintf(mantissaText, sizeof mantissaText, "%.3f", 1.0);
  }
  std::string mantissa = mantissaText;
  // "%g" drops trailing zeros and a trailing point.
  while (mantissa.back() == '0') mantissa.pop_back();
  if (mantissa.back() == '.') mantissa.pop_back();
  char exponentText[32];
  std::snprintf(exponentText, sizeof exponentText, "e-%02lld", static_cast<long long>(-exponent));
  return mantissa + exponentText;
}

}  // namespace

std::string FormatPValueFromLog(double logP) {
  if (std::isnan(logP)) return "nan";
  // exp() keeps 4 significant digits as long as the result is a normal double.
  constexpr double kSmallestNormalLog = -708.0;
  if (logP >= kSmallestNormalLog) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", std::exp(logP));
    return buffer;
  }
  if (std::isinf(logP)) return "0";
  return FormatTinyPValue(logP / std::log(10.0));
}

double MinusLog10P(double logP) { return -logP / std::log(10.0); }

std::string FormatCount(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return value < 0 ? "-" + grouped : grouped;
}

std::string FormatDuration(double seconds) {
  char buffer[64];
  if (!(seconds >= 0)) return "unknown";
  if (seconds < 60) {
    std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const long long whole = std::llround(seconds);
    std::snprintf(buffer, sizeof buffer, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    const long long minutes = std::llround(seconds / 60);
    std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", minutes / 60, minutes % 60);
  }
  return buffer;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string FormatGeneral(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

std::string TextOrDot(const std::string& text) { return text.empty() ? "." : text; }

std::string PositionOrDot(std::int64_t pos) { return pos < 0 ? "." : std::to_string(pos); }

}  // namespace pairscreen
