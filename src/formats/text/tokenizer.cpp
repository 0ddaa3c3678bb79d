// Decoding of one data line: tokens separated by the six white-space bytes, each an
// optional sign and decimal digits within the signed 32-bit range.

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/run_error.h"
#include "formats/shown_text.h"
#include "formats/text/text_input.h"

namespace pairscreen {
namespace {

enum class TokenValue { kOk, kNotAnInteger, kOutOfRange };

// Converts token [begin, end) by the optional-sign, decimal-digits rule.
TokenValue ParseInteger(const char* begin, const char* end, std::int32_t& value) {
  const char* cursor = begin;
  bool negative = false;
  if (*cursor == '+' || *cursor == '-') {
    negative = *cursor == '-';
    ++cursor;
  }
  if (cursor == end) return TokenValue::kNotAnInteger;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  for (; cursor != end; ++cursor) {
    const unsigned digit = static_cast<unsigned char>(*cursor) - '0';
    if (digit > 9) return TokenValue::kNotAnInteger;
    if (!tooLarge) {
      magnitude = magnitude * 10 + digit;
      tooLarge = magnitude > 2147483648LL;
    }
  }
  if (tooLarge || (!negative && magnitude > 2147483647LL)) return TokenValue::kOutOfRange;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return TokenValue::kOk;
}

const char* SkipWhiteSpace(const char* cursor, const char* end) {
  while (cursor != end && IsWhiteSpace(static_cast<unsigned char>(*cursor))) ++cursor;
  return cursor;
}

const char* SkipToken(const char* cursor, const char* end) {
  while (cursor != end && !IsWhiteSpace(static_cast<unsigned char>(*cursor))) ++cursor;
  return cursor;
}

std::int64_t CountTokens(const char* cursor, const char* end) {
  std::int64_t tokens = 0;
  for (cursor = SkipWhiteSpace(cursor, end); cursor != end;
       cursor = SkipWhiteSpace(SkipToken(cursor, end), end)) {
    ++tokens;
  }
  return tokens;
}

// The common shape of a data line, sixteen bytes at a time: a space or a tab, then one
// digit 0, 1 or 2, eight times over, and a separator (or the line's end) after the last
// digit. Writes the eight codes of each such run and moves `cursor` past it; returns the
// number of codes written, a multiple of 8 and at most `wanted`. Whatever else the line
// holds is left to the token-by-token path, which reads these runs exactly alike.
std::int32_t TakeOneDigitRuns(const char*& cursor, const char* end, std::int32_t wanted, std::uint8_t* codes) {
  std::int32_t taken = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i two = _mm_set1_epi8(2);
  while (wanted - taken >= 8 && end - cursor >= 16) {
    if (end - cursor > 16 && !IsWhiteSpace(static_cast<unsigned char>(cursor[16]))) break;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
    const int separators = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)));
    // Bytes below '0' wrap to large values, so min(digit, 2) == digit holds for 0, 1, 2 only.
    const __m128i digits = _mm_sub_epi8(bytes, zero);
    const int smallDigits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, two), digits));
    if ((separators & 0x5555) != 0x5555 || (smallDigits & 0xAAAA) != 0xAAAA) break;
    // The digit of each pair of bytes is its high byte: shift it down and pack the eight.
    const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(digits, 8), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(codes + taken), packed);
    cursor += 16;
    taken += 8;
  }
#else
  (void)cursor, (void)end, (void)wanted, (void)codes;
#endif
  return taken;
}

// Bytes of a faulty token that a message shows.
constexpr std::size_t kShownTokenBytes = 40;

LineFault TokenFault(TokenValue value, std::int32_t column, const char* begin, const char* end) {
  LineFault fault;
  fault.kind = value == TokenValue::kOutOfRange ? LineFault::Kind::kOutOfRange
                                                : LineFault::Kind::kNotAnInteger;
  fault.column = column;
  // Only what a message shows is kept: a token may be as long as the file.
  fault.token.assign(begin, std::min<std::size_t>(static_cast<std::size_t>(end - begin), kShownTokenBytes + 1));
  return fault;
}

// Shows a token in a message: long ones shortened, bytes that a terminal would act on
// spelled as \xNN.
std::string PrintableToken(const std::string& token) {
  return Quoted(token, kShownTokenBytes, false);
}

}  // namespace

std::string ShownName(const std::string& name) { return EscapedPrefix(name, 200, true); }

const InputFileNaming& TextFileNaming() {
  static const InputFileNaming naming{
      ShownName, [](const std::string& shown, int) { return "can't open input file " + shown; }, true};
  return naming;
}

LineFault ParseDataLine(std::string_view line, std::int32_t genotypes, std::int32_t& phenotype,
                        std::uint8_t* codes) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* cursor = SkipWhiteSpace(begin, end);
  if (cursor == end) return LineFault{LineFault::Kind::kBlank, 0, 0, {}};

  const char* tokenEnd = SkipToken(cursor, end);
  const TokenValue first = ParseInteger(cursor, tokenEnd, phenotype);
  if (first != TokenValue::kOk) return TokenFault(first, 1, cursor, tokenEnd);

  for (std::int32_t j = 0; j < genotypes; ++j) {
    j += TakeOneDigitRuns(tokenEnd, end, genotypes - j, codes + j);
    if (j == genotypes) break;
    cursor = SkipWhiteSpace(tokenEnd, end);
    if (cursor == end) {
      return LineFault{LineFault::Kind::kTokenCount, 0, 1 + static_cast<std::int64_t>(j), {}};
    }
    // Nearly every token is one digit followed by a separator.
    const unsigned digit = static_cast<unsigned char>(*cursor) - '0';
    if (digit <= 2 && (cursor + 1 == end || IsWhiteSpace(static_cast<unsigned char>(cursor[1])))) {
      codes[j] = static_cast<std::uint8_t>(digit);
      tokenEnd = cursor + 1;
      continue;
    }
    tokenEnd = SkipToken(cursor, end);
    std::int32_t value = 0;
    const TokenValue parsed = ParseInteger(cursor, tokenEnd, value);
    if (parsed != TokenValue::kOk) return TokenFault(parsed, j + 2, cursor, tokenEnd);
    if (value < 0 || value > 2) {
      LineFault fault = TokenFault(TokenValue::kOk, j + 2, cursor, tokenEnd);
      fault.kind = LineFault::Kind::kBadGenotype;
      return fault;
    }
    codes[j] = static_cast<std::uint8_t>(value);
  }
  const std::int64_t extra = CountTokens(tokenEnd, end);
  if (extra > 0) {
    return LineFault{LineFault::Kind::kTokenCount, 0, 1 + static_cast<std::int64_t>(genotypes) + extra, {}};
  }
  return {};
}

void ThrowLineFault(const std::string& file, std::int64_t line, std::int32_t genotypes,
                    const LineFault& fault) {
  const std::string column = "column " + std::to_string(fault.column);
  switch (fault.kind) {
    case LineFault::Kind::kBlank:
      ThrowInputError(file, line,
                      "blank line; every line of a data file holds the row of one sample");
    case LineFault::Kind::kNotAnInteger:
      ThrowInputError(file, line,
                      PrintableToken(fault.token) + " in " + column + " is not a whole number");
    case LineFault::Kind::kOutOfRange:
      ThrowInputError(file, line,
                      PrintableToken(fault.token) + " in " + column +
                          " is outside the range of a signed 32-bit integer");
    case LineFault::Kind::kBadGenotype:
      ThrowInputError(file, line,
                      "genotype " + PrintableToken(fault.token) + " in " + column +
                          " is not 0, 1 or 2 (missing genotypes are not supported in this format)");
    case LineFault::Kind::kTokenCount:
      ThrowInputError(file, line,
                      "the line holds " + std::to_string(fault.tokens) + " values, expected " +
                          std::to_string(1 + static_cast<std::int64_t>(genotypes)) +
                          " (the phenotype and " + std::to_string(genotypes) +
                          " genotypes, as on the file's first line)");
    case LineFault::Kind::kNone:
      break;
  }
  ThrowInputError(file, line, "internal error: no fault to report");
}

}  // namespace pairscreen
