#pragma once
// --format vcf and --format bcf: the genotypes of --format bed (with --missing) as a
// bgzipped PREFIX.vcf.gz or a PREFIX.bcf, each indexed with a .csi, written through
// htslib, with the phenotype table PREFIX.pheno (FID IID PHENO) beside it. Samples are
// named id1 .. idN (FID fam1 .. famN in the table); SNP j is "snpJ" at position j + 1 of
// contig 1 with REF A and ALT G, as in the .bim, so the genotype counts ALT as it counts
// A2 there.

#include <filesystem>

#include "output_format.h"

namespace pairscreen::tools {

void WriteVcfSet(const SyntheticDataset& data, const std::filesystem::path& dir);
void WriteBcfSet(const SyntheticDataset& data, const std::filesystem::path& dir);

}  // namespace pairscreen::tools
