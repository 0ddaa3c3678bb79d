#pragma once
// What the run asks of a reader beyond the data set, whatever the format: the named
// samples (for the covariate follow-up) and the lines it adds to the run log.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/dataset.h"
#include "formats/plink/phenotype_file.h"

namespace pairscreen {

struct PlinkFileset;

// The samples and SNP records of a reader of a format that names them (a PLINK fileset,
// a VCF), once its shape is read; nullptr for the text format.
const PlinkFileset* NamedSamplesOf(const DatasetReader& reader);

// The reader's notes for the run log: samples left out, records skipped, calls missing.
std::vector<std::string> NoticeLinesOf(const DatasetReader& reader);

// The reader of a fileset PREFIX (vcfInput empty) or of the VCF input that
// EncodeVcfInput described, as a shard names them for the merge.
std::unique_ptr<DatasetReader> MakeNamedSampleReader(const std::string& bfile, const std::string& vcfInput,
                                                     const std::optional<PhenotypeColumn>& pheno, int threads);

}  // namespace pairscreen
