#pragma once
// The lists the filters read: samples (--keep, --remove), SNP IDs (--extract, --exclude)
// and chromosomes (--chr).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/plink/plink_types.h"

namespace pairscreen {

// Lines of "FID IID" or of "IID" alone, matched as the phenotype table matches: by both
// IDs, or by the IID alone.
struct SampleList {
  std::string path;
  std::unordered_set<std::string> byKey;  // SampleKey(FID, IID)
  std::unordered_set<std::string> byIid;
  std::int64_t lines = 0;
  bool Lists(const PlinkSample& sample) const;
};

// Throws RunError naming the file and line for a line of more than two fields, and for a
// file that lists no sample.
SampleList ReadSampleList(const std::string& path);

// The first field of each line.
struct SnpIdList {
  std::string path;
  std::unordered_set<std::string> ids;
};

// Throws RunError naming the file for a file that lists no ID.
SnpIdList ReadSnpIdList(const std::string& path);

// --chr: names and ranges of numbered chromosomes ("1-22,X"); a "chr" prefix on either
// side is no part of the name.
class ChromosomeList {
 public:
  // Throws BadChromosomeList on an empty item, a range whose ends are not numbers or run
  // backwards.
  explicit ChromosomeList(const std::string& text);
  bool Holds(std::string_view chr) const;
  // The items none of `present` (the input's chromosomes) answers to; empty when each
  // answers to one.
  std::vector<std::string> Unmatched(const std::vector<std::string>& present) const;
  // True when the list is one chromosome's name (the region options need one).
  bool single() const { return names_.size() == 1 && ranges_.empty(); }

 private:
  struct Range {
    long first = 0, last = 0;
    std::string text;
  };
  bool HoldsItem(std::string_view chr, std::size_t item) const;
  std::vector<std::string> names_;  // without their prefix
  std::vector<Range> ranges_;
};

struct BadChromosomeList {
  std::string message;
};

}  // namespace pairscreen
