/*
 * Builds the in-memory description of a fileset and gives each sample its place in the analysis.
 * The .fam and .bim are read first, since their counts fix the size the .bed must have. Groups
 * then come from the .fam or a phenotype table, and only after that are the samples numbered
 * within their groups. Samples left out stay in the list with kLeftOutGroup, because their
 * positions still match the calls in the .bed. The stamp taken when the .bed is checked ties later
 * readers to the same file.
 */
#include "formats/plink/plink_fileset.h"

#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

#include "core/run_error.h"
#include "formats/plink/bed_file.h"
#include "formats/plink/bim_file.h"
#include "formats/plink/fam_file.h"
#include "formats/plink/input_text.h"
#include "core/genotype_types.h"
#include "core/id_table_header.h"
#include "formats/shown_text.h"

namespace pairscreen {

namespace {

// Matching by IID alone needs each IID once in the .fam.
void RefuseRepeatedIids(const std::string& phenotypePath, const PlinkFileset& fileset) {
  // The keys are views of the IIDs held in fileset.samples, so the samples must not be moved or
  // changed while the map is in use.
  std::unordered_map<std::string_view, std::size_t> lineOfIid;
  for (std::size_t i = 0; i < fileset.samples.size(); ++i) {
    const auto [seen, added] = lineOfIid.emplace(fileset.samples[i].iid, i + 1);
    if (!added) {
      ThrowFileError(phenotypePath, "its header names IID alone, but IID " + Quoted(fileset.samples[i].iid) +
                                        " is samples " + std::to_string(seen->second) + " and " +
                                        std::to_string(i + 1) + " of " + fileset.famPath +
                                        ": give FID IID columns");
    }
  }
}

// Replaces each sample's .fam group by the one the phenotype file gives it.
void ApplyPhenotypeFile(const PhenotypeColumn& column, PhenotypeCoding coding, PlinkFileset& fileset) {
  // The table has the last word: a sample it does not list is left out even if its .fam line gives
  // a valid phenotype. The two reasons for leaving a sample out are counted apart, for the
  // messages.
  const PhenotypeGroups groups = ReadPhenotypeColumn(column, coding);
  if (groups.byIidOnly) RefuseRepeatedIids(column.path, fileset);
  for (PlinkSample& sample : fileset.samples) {
    const std::int32_t* found = groups.Find(sample.fid, sample.iid);
    if (found == nullptr) {
      sample.group = kLeftOutGroup;
      ++fileset.excluded.absentFromPheno;
      continue;
    }
    sample.group = *found;
    if (sample.group == kLeftOutGroup) ++fileset.excluded.missingInPheno;
  }
  // When not one sample was found, the likely cause is a different way of writing IDs, so the
  // error shows an ID from each side. A table with a header alone has no ID to show and passes on
  // to the check for remaining cases and controls.
  if (!groups.byKey.empty() && fileset.excluded.absentFromPheno == static_cast<std::int64_t>(fileset.samples.size())) {
    const PlinkSample& first = fileset.samples.front();
    ThrowFileError(column.path, NoIdMatchesMessage(groups.byKey.size(), groups.firstId, fileset.famPath,
                                                   groups.byIidOnly ? first.iid : first.fid + " " + first.iid,
                                                   groups.byIidOnly));
  }
}

void CountFamExclusions(PlinkFileset& fileset) {
  for (const PlinkSample& sample : fileset.samples) {
    if (sample.group == kLeftOutGroup) ++fileset.excluded.missingInFam;
  }
}

// Numbers the samples of each group in file order and checks that both groups remain.
void NumberGroups(const std::string& phenotypeSource, PhenotypeCoding coding, PlinkFileset& fileset) {
  // The group value is the index into count, so each group has its own run of numbers. Samples in
  // the order case, control, left out, case get the numbers 0, 0, none and 1.
  std::int64_t count[2] = {0, 0};
  for (PlinkSample& sample : fileset.samples) {
    if (sample.group == kLeftOutGroup) continue;
    sample.indexInGroup = static_cast<std::int32_t>(count[sample.group]++);
  }
  // The hint about the other coding is added only when some phenotype value was read as missing;
  // samples merely absent from the table say nothing about the coding.
  const std::string leftOut = std::to_string(fileset.excluded.total()) + " of " +
                              std::to_string(fileset.samples.size()) + " samples left out for a missing phenotype" +
                              (fileset.excluded.missingInFam + fileset.excluded.missingInPheno > 0 ? OtherCodingHint(coding) : "");
  if (count[kCaseGroup] == 0) {
    ThrowFileError(phenotypeSource, std::string("no case (phenotype ") + CaseValue(coding) + ") left; " + leftOut);
  }
  if (count[kControlGroup] == 0) {
    ThrowFileError(phenotypeSource, std::string("no control (phenotype ") + ControlValue(coding) + ") left; " + leftOut);
  }
  fileset.ncase = static_cast<std::int32_t>(count[kCaseGroup]);
  fileset.nctrl = static_cast<std::int32_t>(count[kControlGroup]);
}

}  // namespace

std::int64_t ApplyStrataTable(const StrataColumn& column, PlinkFileset& fileset) {
  const StrataValues strata = ReadStrataColumn(column);
  if (strata.byIidOnly) RefuseRepeatedIids(column.path, fileset);
  std::int64_t listed = 0;
  std::int64_t removed = 0;
  std::int64_t before = 0;
  std::map<std::string, std::int32_t> number;
  for (PlinkSample& sample : fileset.samples) {
    const std::string* found = strata.Find(sample.fid, sample.iid);
    // Counted before the group is looked at, so a table that lists only samples already left out
    // is still seen to match the .fam. Its error is then that no sample is left, not that no ID
    // matches.
    if (found != nullptr) ++listed;
    if (sample.group == kLeftOutGroup) continue;
    ++before;
    if (found == nullptr || found->empty()) {
      sample.group = kLeftOutGroup;
      ++removed;
      continue;
    }
    // The 0 is a placeholder: a stratum's number depends on all the names and is set once they
    // have been collected.
    number.emplace(*found, 0);
  }
  if (listed == 0 && !strata.byKey.empty()) {
    const PlinkSample& first = fileset.samples.front();
    ThrowFileError(column.path, NoIdMatchesMessage(strata.byKey.size(), strata.firstId, fileset.famPath,
                                                   strata.byIidOnly ? first.iid : first.fid + " " + first.iid,
                                                   strata.byIidOnly));
  }
  if (number.empty()) {
    ThrowFileError(column.path, "no sample left: none of the " + std::to_string(before) +
                                    " samples left before it has a stratum in column " + Quoted(column.name) +
                                    " (" + std::to_string(fileset.samples.size()) + " samples in all)");
  }
  if (number.size() > static_cast<std::size_t>(kMaxStrata)) {
    ThrowFileError(column.path, std::to_string(number.size()) + " strata in column " + Quoted(column.name) +
                                    ", at most " + std::to_string(kMaxStrata) +
                                    " are screened; a continuous variable taken for a stratum is the usual cause");
  }
  // The map iterates in name order, so the numbers do not depend on the order of the samples:
  // strata met as "B", "A", "B" become A = 0 and B = 1. Adding the names in the same pass makes
  // strataNames[n] the name of stratum n.
  std::int32_t next = 0;
  for (auto& [name, value] : number) {
    value = next++;
    fileset.strataNames.push_back(name);
  }
  for (PlinkSample& sample : fileset.samples) {
    // Find cannot return nullptr here, nor can at() throw: a sample without a listed, non-empty
    // stratum was moved to kLeftOutGroup in the first pass.
    if (sample.group != kLeftOutGroup) sample.stratum = number.at(*strata.Find(sample.fid, sample.iid));
  }
  return removed;
}

PlinkFileset OpenPlinkFileset(const std::string& prefix, const std::optional<PhenotypeColumn>& pheno,
                              PhenotypeCoding coding) {
  PlinkFileset fileset;
  fileset.bedPath = prefix + ".bed";
  fileset.bimPath = prefix + ".bim";
  fileset.famPath = prefix + ".fam";

  fileset.samples = ReadFamFile(fileset.famPath, coding);
  // Plane indices and counts are 32-bit throughout the program.
  if (fileset.samples.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    ThrowFileError(fileset.famPath, "more than 2147483647 samples");
  }
  fileset.markers = ReadBimFile(fileset.bimPath);
  if (fileset.markers.empty()) ThrowFileError(fileset.bimPath, "no SNP");
  // Markers are addressed by 32-bit numbers just as samples are.
  if (fileset.markers.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    ThrowFileError(fileset.bimPath, "more than 2147483647 SNPs");
  }
  // Every .fam sample counts here, whatever its group, since the .bed holds calls for them all.
  // Five samples take two bytes a SNP.
  fileset.bytesPerSnp = BedBytesPerSnp(static_cast<std::int64_t>(fileset.samples.size()));
  // Opening a reader checks the magic bytes and the size against the other two.
  fileset.bedStamp =
      BedReader(fileset.bedPath, static_cast<std::int64_t>(fileset.markers.size()), fileset.bytesPerSnp).stamp();

  // With a phenotype table the .fam's own missing values are not counted, as they no longer decide
  // anything; each sample is thus left out for one phenotype reason at most.
  if (pheno) {
    ApplyPhenotypeFile(*pheno, coding, fileset);
  } else {
    CountFamExclusions(fileset);
  }
  // Runs after the groups are settled, since it numbers only samples that still have one. The
  // first argument is the file to blame if no case or no control remains.
  NumberGroups(pheno ? pheno->path : fileset.famPath, coding, fileset);
  return fileset;
}

BedReader OpenBedReader(const PlinkFileset& fileset) {
  return OpenBedReader(fileset, static_cast<std::int64_t>(fileset.markers.size()));
}

BedReader OpenBedReader(const PlinkFileset& fileset, std::int64_t snps) {
  BedReader reader(fileset.bedPath, snps, fileset.bytesPerSnp);
  // Comparing with the stamp from the first opening matters because a replaced .bed of equal size
  // would pass the size check, yet its calls would belong to other samples or SNPs.
  reader.Expect(fileset.bedStamp);
  return reader;
}

}  // namespace pairscreen
