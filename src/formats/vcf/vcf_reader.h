#pragma once
// The reader of a VCF or BCF file (--vcf): its samples matched with the phenotype table,
// then every record parsed once into packed hard calls (as a .bed holds them), which the
// load decodes into the store's planes as the PLINK reader does.

#include <optional>
#include <string>
#include <vector>

#include "formats/dataset.h"
#include "formats/plink/filter_steps.h"
#include "formats/plink/input_filters.h"
#include "formats/plink/plink_fileset.h"
#include "formats/vcf/vcf_input.h"
#include "formats/vcf/vcf_scan.h"

namespace pairscreen {

class VcfDatasetReader final : public DatasetReader {
 public:
  // With `strata`, the screen is stratified by that table's column.
  VcfDatasetReader(VcfInput input, int threads, InputFilters filters = {},
                   std::optional<StrataColumn> strata = std::nullopt);
  Dataset ReadShape(RunLog& log) override;
  void Load(GenotypeSink& sink, RunLog& log) override;

 private:
  void MatchSamples(const std::vector<std::string>& names);
  void AddNotices();
  // Where each SNP record's packed calls are, in record order.
  std::vector<const std::uint8_t*> SnpBytes() const;

  VcfInput input_;
  int threads_;
  InputFilters filters_;
  FilteredInput filtered_;  // the SNPs the filters left (none given: empty, every SNP)
  std::optional<StrataColumn> strata_;
  // The samples (FID from the phenotype table unless --id-delim splits the names) and
  // SNP records, as a fileset's.
  PlinkFileset fileset_;
  VcfScan scan_;
  std::vector<std::string> notices_;
};

}  // namespace pairscreen
