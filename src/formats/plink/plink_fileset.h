#pragma once
// Opening a PLINK 1 binary fileset PREFIX.bed, PREFIX.bim, PREFIX.fam: the samples with
// their groups, the markers, and a .bed checked against both, not yet decoded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/plink/bed_file.h"
#include "formats/plink/phenotype_file.h"
#include "formats/plink/plink_types.h"
#include "formats/plink/strata_file.h"

namespace pairscreen {

// Samples of the .fam left out of the analysis, by reason.
struct SampleExclusions {
  std::int64_t missingInFam = 0;     // no phenotype file given, .fam phenotype missing
  std::int64_t absentFromPheno = 0;  // not listed in the phenotype file
  std::int64_t missingInPheno = 0;   // listed there with a missing value
  // The strata table's own step, after the phenotype's: samples it does not list, and
  // samples it lists with a missing stratum.
  std::int64_t absentFromStrata = 0;
  std::int64_t missingStratum = 0;
  std::int64_t total() const {
    return missingInFam + absentFromPheno + missingInPheno + absentFromStrata + missingStratum;
  }
};

struct PlinkFileset {
  std::string bedPath, bimPath, famPath;
  std::vector<PlinkSample> samples;  // all samples of the .fam, in file order
  std::vector<PlinkMarker> markers;  // all SNPs of the .bim, in file order
  std::int32_t ncase = 0;
  std::int32_t nctrl = 0;
  SampleExclusions excluded;
  // With a strata table: the strata present among the analysed samples, sorted by name;
  // each analysed sample's PlinkSample::stratum numbers one of them.
  std::vector<std::string> strataNames;
  std::int64_t bytesPerSnp = 0;  // ceil(samples / 4)
  FileStamp bedStamp;            // of the .bed when checked, expected again when decoded
};

// Reads the .fam and .bim and checks the .bed's magic bytes and size. Groups come from
// the phenotype file when one is given (the .fam's phenotype column is then unused),
// from the .fam otherwise. Throws RunError naming the file (and line) at fault: a
// member missing or not a regular file, a malformed line, a sample twice, a .bim with
// no SNP, a .bed of another kind or size, no case or no control left.
// coding: how the .fam and the phenotype file write case and control. A phenotype file
// none of whose IDs is a sample of the .fam is refused with an example ID of each.
// With `strata`, samples the table does not list or lists without a stratum are left
// out too, and more than kMaxStrata strata, or none left, are refused.
PlinkFileset OpenPlinkFileset(const std::string& prefix, const std::optional<PhenotypeColumn>& pheno,
                              PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne,
                              const std::optional<StrataColumn>& strata = std::nullopt);

// The most strata a screen takes.
constexpr int kMaxStrata = 32;

// Leaves out the samples with a group that the strata table does not list or lists
// without a stratum (a step of its own, after the phenotype's, counted in `excluded`) and
// numbers the strata of the rest by sorted name (PlinkSample::stratum, strataNames);
// before the groups are numbered. Throws RunError naming the table: IDs that match no
// sample, no sample left, more than kMaxStrata strata.
void ApplyStrataTable(const StrataColumn& column, PlinkFileset& fileset);

// A reader of the fileset's .bed, checked again as it is opened: a .bed replaced or
// rewritten since the fileset was opened is refused.
BedReader OpenBedReader(const PlinkFileset& fileset);
// The same for a fileset whose markers were given back once counted: `snps` of them.
BedReader OpenBedReader(const PlinkFileset& fileset, std::int64_t snps);

}  // namespace pairscreen
