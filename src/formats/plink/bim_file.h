#pragma once
// The .bim member of a fileset: one SNP a line, CHR ID CM POS A1 A2.

#include <string>
#include <vector>

#include "formats/plink/plink_types.h"

namespace pairscreen {

// Reads the markers in file order. Throws RunError "PATH:LINE: ..." for a line without
// exactly 6 fields or a position that is not a whole number from -2147483648 to
// 2147483647.
std::vector<PlinkMarker> ReadBimFile(const std::string& path);

}  // namespace pairscreen
