/*
 * Reads one named column of a sample table into a map from sample key to group. The header settles
 * how samples are keyed and where the column lies; each later line must have as many fields as the
 * header. ListedSamples makes the key of each line and refuses a repeated sample, so no value is
 * silently overwritten or dropped.
 */
#include "formats/plink/phenotype_file.h"

#include <string_view>
#include <vector>

#include "core/id_table_header.h"
#include "core/run_error.h"
#include "formats/plink/input_text.h"
#include "formats/shown_text.h"
#include "formats/plink/plink_types.h"

namespace pairscreen {

std::size_t FindNamedColumn(const std::string& path, const std::string& name, long long line,
                            const std::vector<std::string_view>& header, IdColumns ids) {
  if (ids.count == 0) ThrowInputError(path, line, "header must start with FID IID");
  // 0 can stand for "not found" because the search starts after at least one ID column, so no
  // match has position 0.
  std::size_t found = 0;
  for (std::size_t i = ids.count; i < header.size(); ++i) {
    if (header[i] != name) continue;
    if (found != 0) ThrowInputError(path, line, "column " + Quoted(name) + " named twice");
    found = i;
  }
  if (found == 0) ThrowInputError(path, line, "no column " + Quoted(name));
  return found;
}

std::string ListedSamples::KeyOf(const std::vector<std::string_view>& fields, long long line) {
  const std::string id = byIidOnly_ ? std::string(fields[0]) : std::string(fields[0]) + " " + std::string(fields[1]);
  if (firstId_.empty()) firstId_ = id;
  std::string key = byIidOnly_ ? std::string(fields[0]) : SampleKey(fields[0], fields[1]);
  // emplace leaves an existing entry alone, so on a repeat seen->second is still the line where
  // the sample first stood.
  const auto [seen, added] = lineOfSample_.emplace(key, line);
  if (!added) {
    ThrowInputError(path_, line,
                    "sample " + Quoted(id) + (byIidOnly_ ? " (IID)" : " (FID IID)") + " already on line " +
                        std::to_string(seen->second));
  }
  return key;
}

PhenotypeGroups ReadPhenotypeColumn(const PhenotypeColumn& column, PhenotypeCoding coding) {
  RefuseIfNotRegular(column.path, "a phenotype table");
  TextLines lines(column.path);
  std::vector<std::string_view> fields;
  if (!lines.NextFields(fields)) ThrowFileError(column.path, "empty file, expected a header line FID IID ...");
  const IdColumns ids = LeadingIdColumns(fields);
  const std::size_t valueField = FindNamedColumn(column.path, column.name, lines.lineNumber(), fields, ids);
  const std::size_t fieldCount = fields.size();

  PhenotypeGroups groups;
  groups.byIidOnly = ids.byIidOnly();
  ListedSamples listed(column.path, groups.byIidOnly);
  while (lines.NextFields(fields)) {
    // Must come before KeyOf and fields[valueField], which index the fields without a check of
    // their own.
    lines.ExpectFieldCount(fields, fieldCount, "as in the header");
    groups.byKey.emplace(listed.KeyOf(fields, lines.lineNumber()), GroupOfPhenotype(fields[valueField], coding));
  }
  groups.firstId = listed.firstId();
  return groups;
}

}  // namespace pairscreen
