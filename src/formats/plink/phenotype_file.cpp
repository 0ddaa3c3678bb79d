#include "formats/plink/phenotype_file.h"

#include <string_view>
#include <vector>

#include "core/run_error.h"
#include "formats/plink/input_text.h"
#include "formats/shown_text.h"
#include "formats/plink/plink_types.h"

namespace pairscreen {

namespace {

// The position of the named column in the header; throws when it is not there once.
std::size_t FindColumn(const PhenotypeColumn& column, long long line,
                       const std::vector<std::string_view>& header) {
  if (header.size() < 2 || header[0] != "FID" || header[1] != "IID") {
    ThrowInputError(column.path, line, "header must start with FID IID");
  }
  std::size_t found = 0;
  for (std::size_t i = 2; i < header.size(); ++i) {
    if (header[i] != column.name) continue;
    if (found != 0) ThrowInputError(column.path, line, "column " + Quoted(column.name) + " named twice");
    found = i;
  }
  if (found == 0) ThrowInputError(column.path, line, "no column " + Quoted(column.name));
  return found;
}

}  // namespace

PhenotypeGroups ReadPhenotypeColumn(const PhenotypeColumn& column) {
  RefuseIfNotRegular(column.path, "a phenotype table");
  TextLines lines(column.path);
  std::vector<std::string_view> fields;
  if (!lines.NextFields(fields)) ThrowFileError(column.path, "empty file, expected a header line FID IID ...");
  const std::size_t valueField = FindColumn(column, lines.lineNumber(), fields);
  const std::size_t fieldCount = fields.size();

  PhenotypeGroups groups;
  std::unordered_map<std::string, long long> lineOfSample;
  while (lines.NextFields(fields)) {
    lines.ExpectFieldCount(fields, fieldCount, "as in the header");
    std::string key = SampleKey(fields[0], fields[1]);
    const auto [seen, added] = lineOfSample.emplace(key, lines.lineNumber());
    if (!added) {
      ThrowInputError(column.path, lines.lineNumber(),
                      "sample " + Quoted(std::string(fields[0]) + " " + std::string(fields[1])) +
                          " (FID IID) already on line " + std::to_string(seen->second));
    }
    groups.emplace(std::move(key), GroupOfPhenotype(fields[valueField]));
  }
  return groups;
}

}  // namespace pairscreen
