#pragma once
// --format bed: the PLINK 1 binary fileset PREFIX.bed (SNP-major), PREFIX.bim and
// PREFIX.fam. A genotype counts copies of the .bim's second allele (A2 = G, A1 = A);
// phenotypes are coded 1 control, 2 case.

#include <filesystem>

#include "output_format.h"

namespace pairscreen::tools {

void WriteBedSet(const SyntheticDataset& data, const std::filesystem::path& dir);

}  // namespace pairscreen::tools
