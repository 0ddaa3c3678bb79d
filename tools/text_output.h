#pragma once
// --format text: filenamelist.txt and data1.txt .. dataF.txt, the SNP columns split over
// the F files; each line a phenotype (0 control, 1 case) then one genotype per column.

#include <filesystem>

#include "output_format.h"

namespace pairscreen::tools {

void WriteTextSet(const SyntheticDataset& data, const std::filesystem::path& dir);

}  // namespace pairscreen::tools
