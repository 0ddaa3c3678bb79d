/*
 * Writes a set of input filters as one line of text and reads it back. The text is a tag followed
 * by twelve values in a fixed order, with an empty value for an option not given. Encoding and
 * decoding share no table of fields, so their orders must be changed together.
 */
#include "formats/plink/input_filters.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/run_error.h"

namespace pairscreen {
namespace {

// Between fields: a byte no path or option value holds.
constexpr char kSeparator = '\x1f';
constexpr const char* kTag = "filters";
// The values after the tag; a decoded text therefore has 13 pieces.
constexpr std::size_t kFields = 12;

std::string NumberText(const std::optional<double>& value) {
  if (!value) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%a", *value);  // exact, so the fingerprint tells 0.1 from 0.1000001
  return text;
}

std::string CountText(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; }

std::optional<double> NumberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtod also reads the hexadecimal form that NumberText writes, so the value comes back bit for
  // bit.
  return std::strtod(text.c_str(), nullptr);
}

std::optional<std::int64_t> CountOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

std::string EncodeInputFilters(const InputFilters& f) {
  // No filters give an empty text, which DecodeInputFilters turns back into a default
  // InputFilters.
  if (!f.any()) return "";
  std::string text = kTag;
  for (const std::string& field : {f.keep, f.remove, f.extract, f.exclude, f.chromosomes, CountText(f.fromBp),
                                   CountText(f.toBp), NumberText(f.mind), NumberText(f.geno), NumberText(f.maf),
                                   NumberText(f.maxMaf), NumberText(f.hwe)}) {
    text += kSeparator;
    text += field;
  }
  return text;
}

InputFilters DecodeInputFilters(const std::string& text) {
  InputFilters f;
  if (text.empty()) return f;
  std::vector<std::string> fields;
  std::string field;
  // getline yields no empty piece after a final separator. The extra one keeps an absent last
  // value, without which only 12 pieces would be found and the text refused.
  std::istringstream in(text + kSeparator);
  while (std::getline(in, field, kSeparator)) fields.push_back(field);
  if (fields.size() != kFields + 1 || fields[0] != kTag) throw RunError("not the description of input filters");
  f.keep = fields[1];
  f.remove = fields[2];
  f.extract = fields[3];
  f.exclude = fields[4];
  f.chromosomes = fields[5];
  f.fromBp = CountOf(fields[6]);
  f.toBp = CountOf(fields[7]);
  f.mind = NumberOf(fields[8]);
  f.geno = NumberOf(fields[9]);
  f.maf = NumberOf(fields[10]);
  f.maxMaf = NumberOf(fields[11]);
  f.hwe = NumberOf(fields[12]);
  return f;
}

}  // namespace pairscreen
