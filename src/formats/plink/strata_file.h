#pragma once
// A strata table given beside a fileset (--strata FILE --strata-name NAME): a header line
// "FID IID NAME ..." (or "#FID IID ...", or "IID NAME ..." to match samples by IID alone),
// then one sample a line, separated by tabs or by spaces. A stratum is any token; "NA" and
// an empty field (two tabs in a row) are missing. The file may be the covariate table.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/plink/phenotype_file.h"

namespace pairscreen {

struct StrataColumn {
  std::string path;
  std::string name;
};

// Every listed sample's stratum as the table writes it; an empty text is missing.
using StrataValues = SampleColumnValues<std::string>;

// Reads the named column. Throws RunError naming the file and line for an empty file, a
// header that does not start with FID IID or IID, a column absent or named twice, a line
// whose field count differs from the header's, or a sample listed twice.
StrataValues ReadStrataColumn(const StrataColumn& column);

}  // namespace pairscreen
