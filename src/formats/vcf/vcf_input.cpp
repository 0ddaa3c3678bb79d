/*
 * Packs the settings of a VCF input into one string and rebuilds them from it. The encoder joins a
 * leading "vcf" and the fields in a fixed order. The decoder picks them out by position, so both
 * must change together.
 */
#include "formats/vcf/vcf_input.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "core/run_error.h"

namespace pairscreen {
namespace {

// Fields are separated by a byte no path or name holds.
constexpr char kSeparator = '\x1f';
constexpr const char* kCodingOneZero = "coding=1/0";

}  // namespace

const char* CallFieldTag(CallField field) {
  switch (field) {
    case CallField::kDosage: return "DS";
    case CallField::kProbabilities: return "GP";
    case CallField::kGenotype: break;
  }
  return "GT";
}

std::string EncodeVcfInput(const VcfInput& input) {
  char threshold[40];
  // Seventeen significant digits bring a double back exactly through std::stod: 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(threshold, sizeof threshold, "%.17g", input.hardCallThreshold);
  std::string text = "vcf";
  // The delimiter goes as its character code ('_' as 95), so that even a separator byte there
  // cannot split the text.
  for (const std::string& field : {input.path, input.pheno.path, input.pheno.name, std::string(CallFieldTag(input.calls)),
                                   std::string(threshold), std::to_string(static_cast<int>(input.idDelimiter))}) {
    text += kSeparator;
    text += field;
  }
  // Only --1 adds a field, so that the input of a run without it reads as before.
  if (input.coding == PhenotypeCoding::kCaseOneControlZero) text += std::string(1, kSeparator) + kCodingOneZero;
  return text;
}

VcfInput DecodeVcfInput(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, kSeparator)) fields.push_back(field);
  // An empty field between two separators still counts, so an empty phenotype path shifts nothing.
  // An eighth field is accepted only when it is the coding marker.
  const bool oneZero = fields.size() == 8 && fields[7] == kCodingOneZero;
  if ((fields.size() != 7 && !oneZero) || fields[0] != "vcf") throw RunError("not the description of a VCF input: '" + text + "'");
  VcfInput input;
  input.path = fields[1];
  input.pheno = {fields[2], fields[3]};
  input.calls = fields[4] == "DS" ? CallField::kDosage : fields[4] == "GP" ? CallField::kProbabilities : CallField::kGenotype;
  input.hardCallThreshold = std::stod(fields[5]);
  input.idDelimiter = static_cast<char>(std::stoi(fields[6]));
  if (oneZero) input.coding = PhenotypeCoding::kCaseOneControlZero;
  return input;
}

}  // namespace pairscreen
