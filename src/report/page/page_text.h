#pragma once
// Text of the page: escaping for HTML and the number formats of the tables and labels.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/table_format.h"

namespace pairscreen {

// Escapes & < > " ' so that text can stand in an element or a quoted attribute.
std::string EscapeHtml(std::string_view text);

// The p-value exp(logP) as the tables print it (core/table_format.h), also where it lies
// below the smallest double, e.g. logP = -948.9 -> "3.162e-413". NaN -> "nan".
std::string FormatPValueFromLog(double logP);

// -log10 p from a natural-log p-value.
double MinusLog10P(double logP);

// 1234567 -> "1,234,567".
std::string FormatCount(std::int64_t value);

// Seconds as "42.0 s", "3 min 05 s" or "2 h 03 min".
std::string FormatDuration(double seconds);

// printf "%.*f".
std::string FormatFixed(double value, int decimals);

// printf "%.*g": 1 -> "1", 2.30103 -> "2.3" with 2 digits.
std::string FormatGeneral(double value, int digits);

// A chromosome, an ID or a position for a table cell: "." when missing.
std::string TextOrDot(const std::string& text);
std::string PositionOrDot(std::int64_t pos);

}  // namespace pairscreen
