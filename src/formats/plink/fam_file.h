#pragma once
// The .fam member of a fileset: one sample a line, FID IID father mother sex phenotype.

#include <string>
#include <vector>

#include "formats/plink/plink_types.h"

namespace pairscreen {

// Reads the samples in file order, each with the group of its phenotype column
// (kLeftOutGroup when missing) and indexInGroup not yet set. Throws RunError
// "PATH:LINE: ..." for a line without exactly 6 fields or a FID IID pair seen before.
std::vector<PlinkSample> ReadFamFile(const std::string& path,
                                     PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne);

}  // namespace pairscreen
