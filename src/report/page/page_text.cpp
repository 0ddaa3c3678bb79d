/*
 * Turns plain values into text for the page: markup characters become entities, counts get
 * thousands separators, and durations pick a unit by size. P-values arrive as natural logs and are
 * never exponentiated here, so -log10 p is only a change of base. The functions share no state.
 */
#include "report/page/page_text.h"

#include "core/table_format.h"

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

std::string FormatPValueFromLog(double logP) { return FormatPValue(logP); }

double MinusLog10P(double logP) { return -logP / std::log(10.0); }

std::string FormatCount(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: for 1234567, at i = 1 (six
    // left) and i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return value < 0 ? "-" + grouped : grouped;
}

std::string FormatDuration(double seconds) {
  char buffer[64];
  // Negated so that NaN, which fails every comparison, is caught along with negative values.
  if (!(seconds >= 0)) return "unknown";
  if (seconds < 60) {
    std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  } else if (seconds < 3600) {
    // Rounding comes before the split so that the seconds part stays below 60: 119.7 gives 120,
    // hence "2 min 00 s".
    const long long whole = std::llround(seconds);
    std::snprintf(buffer, sizeof buffer, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    const long long minutes = std::llround(seconds / 60);
    std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", minutes / 60, minutes % 60);
  }
  return buffer;
}

std::string FormatFixed(double value, int decimals) {
  // A double can have 309 digits before the decimal point, too many for the 64 bytes used
  // elsewhere.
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
