/*
 * Turns each line of a .bim into a marker, keeping file order so that a marker's index is also its
 * SNP's index in the .bed. The first bad line ends the read with an error that gives its number,
 * so no partial list is returned.
 */
#include "formats/plink/bim_file.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/run_error.h"
#include "formats/plink/input_text.h"
#include "formats/shown_text.h"

namespace pairscreen {

namespace {

constexpr std::int64_t kLowestPosition = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHighestPosition = std::numeric_limits<std::int32_t>::max();

// True only when the entire text is one number that fits 64 bits: an empty field, "12x" and "+5"
// all fail.
bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  return first != last && ec == std::errc() && end == last;
}

}  // namespace

std::vector<PlinkMarker> ReadBimFile(const std::string& path) {
  constexpr std::size_t kFields = 6;
  TextLines lines(path);
  std::vector<PlinkMarker> markers;
  std::vector<std::string_view> fields;
  while (lines.NextFields(fields)) {
    // Must come before fields are indexed below. The third field, CM, is counted but its content
    // is not examined.
    lines.ExpectFieldCount(fields, kFields, "(CHR ID CM POS A1 A2)");
    PlinkMarker marker;
    if (!ParseWholeNumber(fields[3], marker.pos)) {
      ThrowInputError(path, lines.lineNumber(),
                      "position " + Quoted(fields[3]) + " is not a whole number");
    }
    // Positions are signed 32-bit numbers in every PLINK 1 fileset; bounding them here
    // keeps every difference and sum of positions far from overflow.
    if (marker.pos < kLowestPosition || marker.pos > kHighestPosition) {
      ThrowInputError(path, lines.lineNumber(),
                      "position " + Quoted(fields[3]) + " is outside " + std::to_string(kLowestPosition) + " to " +
                          std::to_string(kHighestPosition) + " (a signed 32-bit number)");
    }
    marker.chr = fields[0];
    marker.id = fields[1];
    marker.a1 = fields[4];
    marker.a2 = fields[5];
    markers.push_back(std::move(marker));
  }
  return markers;
}

}  // namespace pairscreen
