#pragma once
// A phenotype table given beside a fileset (--pheno FILE --pheno-name NAME): a header
// line "FID IID NAME ...", then one sample a line, white-space separated, values coded
// as in a .fam (2 case, 1 control, anything else missing).

#include <cstdint>
#include <string>
#include <unordered_map>

namespace pairscreen {

struct PhenotypeColumn {
  std::string path;
  std::string name;
};

// The group (kCaseGroup, kControlGroup or kLeftOutGroup) of each sample the table lists,
// by SampleKey(FID, IID).
using PhenotypeGroups = std::unordered_map<std::string, std::int32_t>;

// Reads the named column. Throws RunError naming the file (and line) for an empty file,
// a header that does not start with FID IID, a column NAME absent or named twice, a line
// whose field count differs from the header's, or a sample listed twice.
PhenotypeGroups ReadPhenotypeColumn(const PhenotypeColumn& column);

}  // namespace pairscreen
