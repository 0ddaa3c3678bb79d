/*
 * Parses a sample table line by line and sorts each sample into a group by comparing its sixth
 * field with the codes of the chosen coding. A map from the FID and IID key to a line number
 * catches repeats as they are read.
 */
#include "formats/plink/fam_file.h"

#include <string_view>
#include <unordered_map>

#include "core/run_error.h"
#include "formats/plink/input_text.h"
#include "formats/shown_text.h"
#include "core/genotype_types.h"

namespace pairscreen {

std::int32_t GroupOfPhenotype(std::string_view value, PhenotypeCoding coding) {
  if (value == CaseValue(coding)) return kCaseGroup;
  if (value == ControlValue(coding)) return kControlGroup;
  // The codes are compared as text, so a value spelled in another way is left out just as a
  // missing one is.
  return kLeftOutGroup;
}

std::vector<PlinkSample> ReadFamFile(const std::string& path, PhenotypeCoding coding) {
  constexpr std::size_t kFields = 6;
  constexpr std::size_t kPhenotypeField = 5;
  TextLines lines(path);
  std::vector<PlinkSample> samples;
  std::unordered_map<std::string, long long> lineOfSample;
  std::vector<std::string_view> fields;
  while (lines.NextFields(fields)) {
    lines.ExpectFieldCount(fields, kFields, "(FID IID father mother sex phenotype)");
    // When the key is already there, emplace changes nothing and `seen` points at the earlier
    // entry, whose line the error quotes.
    const auto [seen, added] = lineOfSample.emplace(SampleKey(fields[0], fields[1]), lines.lineNumber());
    if (!added) {
      ThrowInputError(path, lines.lineNumber(),
                      "sample " + Quoted(std::string(fields[0]) + " " + std::string(fields[1])) +
                          " (FID IID) already on line " + std::to_string(seen->second));
    }
    PlinkSample sample;
    sample.fid = fields[0];
    sample.iid = fields[1];
    sample.group = GroupOfPhenotype(fields[kPhenotypeField], coding);
    samples.push_back(std::move(sample));
  }
  return samples;
}

}  // namespace pairscreen
