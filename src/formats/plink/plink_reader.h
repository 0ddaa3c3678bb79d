#pragma once
// The reader of a PLINK 1 binary fileset: its samples, groups and marker names first,
// then the .bed SNP by SNP, in parallel, straight into the store's planes. Missing calls
// are kept as such: a sample with no call at a SNP is in none of its genotype planes.

#include <optional>
#include <string>

#include "formats/dataset.h"
#include "formats/plink/bed_decode.h"
#include "formats/plink/filter_steps.h"
#include "formats/plink/input_filters.h"
#include "formats/plink/plink_fileset.h"

namespace pairscreen {

// What loading needs of the fileset's names once they are in the data set, sharing the
// data set's copy: the reader gives back its own lists, so that a process holds them once.
struct FilesetNames {
  SnpCatalog snps;                            // the SNPs the filters left
  std::int64_t inputSnps = 0;                 // the .bim's
  SampleNames samples;                        // by store row
  std::vector<std::int32_t> rowOfFamSample;  // in .fam order; -1 for one left out
};

class PlinkDatasetReader final : public DatasetReader {
 public:
  PlinkDatasetReader(std::string prefix, std::optional<PhenotypeColumn> pheno, int threads,
                     PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne, InputFilters filters = {},
                     std::optional<StrataColumn> strata = std::nullopt);
  Dataset ReadShape(RunLog& log) override;
  void Load(GenotypeSink& sink, RunLog& log) override;

  // The note on samples with two copies of the first allele at every SNP, once the .bed
  // is loaded, if any sample is so.
  std::vector<std::string> LoadNotices() const override;

 private:
  void KeepNamesOnce(const Dataset& dataset);

  std::string prefix_;
  std::optional<PhenotypeColumn> pheno_;
  PhenotypeCoding coding_ = PhenotypeCoding::kCaseTwoControlOne;
  std::optional<StrataColumn> strata_;
  int threads_;
  InputFilters filters_;
  PlinkFileset fileset_;  // its samples and markers given back once the shape is read
  FilteredInput filtered_;  // the SNPs the filters left (none given: empty, every SNP)
  DecodeLayout layout_;
  FilesetNames names_;  // the SNPs the filters left (none given: empty, every SNP)
  std::string firstAlleleLine_;
};

// The lines that say the screen is stratified, by what, with each stratum's cases and
// controls, and name the strata that add nothing (none without strata).
std::vector<std::string> StrataLines(const Dataset& dataset, const StrataColumn& column);

// The line that says how many samples were left out and why; empty when none was.
std::string LeftOutSamplesLine(const PlinkFileset& fileset, const std::optional<PhenotypeColumn>& pheno,
                               const std::optional<StrataColumn>& strata = std::nullopt);

}  // namespace pairscreen
