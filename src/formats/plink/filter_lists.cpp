/*
 * Reads the lists that select samples, SNPs and chromosomes, and answers whether a given one is
 * listed. The two file readers refuse a path that is not a regular file, collect IDs in hash sets
 * and reject a list that comes out empty. ChromosomeList instead parses an option's text into
 * names and number ranges, which it tests as one numbered series of items.
 */
#include "formats/plink/filter_lists.h"

#include <algorithm>
#include <charconv>

#include "core/run_error.h"
#include "formats/plink/input_text.h"

namespace pairscreen {
namespace {

// A bare "chr" is kept whole, since nothing would remain of it.
std::string_view WithoutPrefix(std::string_view chr) {
  if (chr.size() > 3 && (chr.substr(0, 3) == "chr" || chr.substr(0, 3) == "CHR" || chr.substr(0, 3) == "Chr")) {
    return chr.substr(3);
  }
  return chr;
}

// The whole text has to be a number that fits a long: "X", "1a" and "" all fail, while "01" reads
// as 1.
bool NumberOf(std::string_view text, long& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool SampleList::Lists(const PlinkSample& sample) const {
  return byIid.count(sample.iid) > 0 || byKey.count(SampleKey(sample.fid, sample.iid)) > 0;
}

SampleList ReadSampleList(const std::string& path) {
  RefuseIfNotRegular(path, "a list of samples");
  SampleList list;
  list.path = path;
  TextLines lines(path);
  std::vector<std::string_view> fields;
  while (lines.NextFields(fields)) {
    if (fields.size() > 2) {
      ThrowInputError(path, lines.lineNumber(),
                      "expected FID IID or IID alone, found " + std::to_string(fields.size()) + " fields");
    }
    if (fields.size() == 1) {
      list.byIid.emplace(fields[0]);
    } else {
      list.byKey.insert(SampleKey(fields[0], fields[1]));
    }
    // Counts lines rather than distinct samples, so a repeated line counts twice.
    ++list.lines;
  }
  if (list.lines == 0) ThrowFileError(path, "lists no sample (lines of FID IID, or IID alone)");
  return list;
}

SnpIdList ReadSnpIdList(const std::string& path) {
  RefuseIfNotRegular(path, "a list of SNP IDs");
  SnpIdList list;
  list.path = path;
  TextLines lines(path);
  std::vector<std::string_view> fields;
  while (lines.NextFields(fields)) list.ids.emplace(fields[0]);
  if (list.ids.empty()) ThrowFileError(path, "lists no SNP ID (one a line, in the first column)");
  return list;
}

ChromosomeList::ChromosomeList(const std::string& text) {
  std::size_t start = 0;
  // The test is <= so that a trailing comma is caught: for "1," the second pass starts at 2, the
  // text's size, and finds an empty item. An empty text fails in the same way.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) throw BadChromosomeList{"--chr '" + text + "' has an empty item"};
    // The search starts at the second character, so a leading dash does not split the item and
    // "-5" is taken as a name.
    const std::size_t dash = item.find('-', 1);
    if (dash == std::string::npos) {
      names_.emplace_back(WithoutPrefix(item));
      continue;
    }
    Range range;
    range.text = item;
    if (!NumberOf(WithoutPrefix(std::string_view(item).substr(0, dash)), range.first) ||
        !NumberOf(WithoutPrefix(std::string_view(item).substr(dash + 1)), range.last) || range.first > range.last) {
      throw BadChromosomeList{"--chr '" + text + "': '" + item + "' is not a range of chromosome numbers such as 1-22"};
    }
    ranges_.push_back(range);
  }
}

bool ChromosomeList::HoldsItem(std::string_view chr, std::size_t item) const {
  const std::string_view name = WithoutPrefix(chr);
  // Items are numbered names first, then ranges. Names match as text, so "1" does not hold "01",
  // but the range 1-22 does.
  if (item < names_.size()) return name == names_[item];
  long number = 0;
  const Range& range = ranges_[item - names_.size()];
  return NumberOf(name, number) && number >= range.first && number <= range.last;
}

bool ChromosomeList::Holds(std::string_view chr) const {
  for (std::size_t item = 0; item < names_.size() + ranges_.size(); ++item) {
    if (HoldsItem(chr, item)) return true;
  }
  return false;
}

std::vector<std::string> ChromosomeList::Unmatched(const std::vector<std::string>& present) const {
  std::vector<std::string> unmatched;
  // Unmatched names therefore come before unmatched ranges, whatever order they were typed in.
  for (std::size_t item = 0; item < names_.size() + ranges_.size(); ++item) {
    const bool found = std::any_of(present.begin(), present.end(),
                                   [&](const std::string& chr) { return HoldsItem(chr, item); });
    if (!found) unmatched.push_back(item < names_.size() ? names_[item] : ranges_[item - names_.size()].text);
  }
  return unmatched;
}

}  // namespace pairscreen
