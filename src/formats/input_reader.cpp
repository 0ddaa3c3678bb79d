/*
 * Picks a reader by input and recovers format-specific details from the general reader interface
 * by testing its dynamic type. A reader of neither named format gives a null fileset and no
 * notices.
 */
#include "formats/input_reader.h"

#include "formats/plink/plink_reader.h"
#include "formats/vcf/vcf_reader.h"

namespace pairscreen {

const PlinkFileset* NamedSamplesOf(const DatasetReader& reader) {
  if (const auto* plink = dynamic_cast<const PlinkDatasetReader*>(&reader)) return &plink->fileset();
  if (const auto* vcf = dynamic_cast<const VcfDatasetReader*>(&reader)) return &vcf->fileset();
  return nullptr;
}

// A PLINK reader with nothing left out fails the first test, then the VCF cast, and ends at the
// empty list.
std::vector<std::string> NoticeLinesOf(const DatasetReader& reader) {
  if (const auto* plink = dynamic_cast<const PlinkDatasetReader*>(&reader); plink && !plink->leftOutLine().empty()) {
    return {plink->leftOutLine()};
  }
  if (const auto* vcf = dynamic_cast<const VcfDatasetReader*>(&reader)) return vcf->noticeLines();
  return {};
}

// A non-empty vcfInput wins over bfile, and pheno is then not used.
std::unique_ptr<DatasetReader> MakeNamedSampleReader(const std::string& bfile, const std::string& vcfInput,
                                                     const std::optional<PhenotypeColumn>& pheno, int threads) {
  if (vcfInput.empty()) return std::make_unique<PlinkDatasetReader>(bfile, pheno, threads);
  return std::make_unique<VcfDatasetReader>(DecodeVcfInput(vcfInput), threads);
}

}  // namespace pairscreen
