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
  std::size_t found = 0;
  for (std::size_t i = ids.count; i < header.size(); ++i) {
    if (header[i] != name) continue;
    if (found != 0) ThrowInputError(path, line, "column " + Quoted(name) + " named twice");
    found = i;
  }
  if (found == 0) ThrowInputError(path, line, "no column " + Quoted(name));
  return found;
}

const std::int32_t* PhenotypeGroups::Find(std::string_view fid, std::string_view iid) const {
  const auto found = byKey.find(byIidOnly ? std::string(iid) : SampleKey(fid, iid));
  return found == byKey.end() ? nullptr : &found->second;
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
  std::unordered_map<std::string, long long> lineOfSample;
  while (lines.NextFields(fields)) {
    lines.ExpectFieldCount(fields, fieldCount, "as in the header");
    const std::string id = groups.byIidOnly ? std::string(fields[0]) : std::string(fields[0]) + " " + std::string(fields[1]);
    if (groups.firstId.empty()) groups.firstId = id;
    std::string key = groups.byIidOnly ? std::string(fields[0]) : SampleKey(fields[0], fields[1]);
    const auto [seen, added] = lineOfSample.emplace(key, lines.lineNumber());
    if (!added) {
      ThrowInputError(column.path, lines.lineNumber(),
                      "sample " + Quoted(id) + (groups.byIidOnly ? " (IID)" : " (FID IID)") + " already on line " +
                          std::to_string(seen->second));
    }
    groups.byKey.emplace(std::move(key), GroupOfPhenotype(fields[valueField], coding));
  }
  return groups;
}

}  // namespace pairscreen
