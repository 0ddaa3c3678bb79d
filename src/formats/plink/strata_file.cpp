/*
 * Turns a table into a map from sample to stratum text in one pass. The header fixes the key
 * columns, the value column and the field count, and each later line must match that count before
 * its key and value are taken. One field vector is refilled for every line, so what the header
 * gives is worked out before the next line is read.
 */
#include "formats/plink/strata_file.h"

#include <vector>

#include "core/id_table_header.h"
#include "core/run_error.h"
#include "formats/line_reader.h"
#include "formats/plink/input_text.h"
#include "formats/plink/phenotype_file.h"
#include "formats/shown_text.h"

namespace pairscreen {
namespace {

// A line with a tab is split at tabs only, so that two tabs in a row are an empty (missing)
// field; a line without one at runs of spaces.
void SplitTableLine(std::string_view line, std::vector<std::string_view>& fields) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find('\t') == std::string_view::npos) {
    SplitFields(line, fields);
    return;
  }
  fields.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // The last field runs to the end of the line, so a closing tab adds an empty one: "A\t\tB\t"
    // gives "A", "", "B" and "".
    std::string_view field = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    fields.push_back(field);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
}

bool NextTableLine(TextLines& lines, std::vector<std::string_view>& fields) {
  std::string_view line;
  while (lines.Next(line)) {
    SplitTableLine(line, fields);
    // A line of nothing but tabs and spaces is passed over, ahead of the header as well as between
    // samples.
    for (std::string_view field : fields) {
      if (!field.empty()) return true;
    }
  }
  return false;
}

}  // namespace

StrataValues ReadStrataColumn(const StrataColumn& column) {
  RefuseIfNotRegular(column.path, "a strata table");
  TextLines lines(column.path);
  std::vector<std::string_view> fields;
  if (!NextTableLine(lines, fields)) ThrowFileError(column.path, "empty file, expected a header line FID IID ...");
  const IdColumns ids = LeadingIdColumns(fields);
  const std::size_t valueField = FindNamedColumn(column.path, column.name, lines.lineNumber(), fields, ids);
  const std::size_t fieldCount = fields.size();

  StrataValues strata;
  strata.byIidOnly = ids.byIidOnly();
  ListedSamples listed(column.path, strata.byIidOnly);
  while (NextTableLine(lines, fields)) {
    lines.ExpectFieldCount(fields, fieldCount, "as in the header");
    const std::string_view value = fields[valueField];
    // Both spellings of missing become the empty text here; the match is exact, so "na" is a
    // stratum.
    strata.byKey.emplace(listed.KeyOf(fields, lines.lineNumber()), value == "NA" ? std::string() : std::string(value));
  }
  strata.firstId = listed.firstId();
  return strata;
}

}  // namespace pairscreen
