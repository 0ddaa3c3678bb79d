/*
 * Turns what a reader found in a file into either a usable result or one error. The first file's
 * phenotypes become the census, and CheckLoadedFile then holds loaded files to it. Both checks
 * look at faults before the row count, since a fault also leaves fewer than n rows.
 */
#include "formats/text/text_rules.h"

#include "core/run_error.h"
#include "core/genotype_types.h"
#include "core/run_log.h"

namespace pairscreen {

void ThrowNoDataFile(const std::string& listName) {
  ThrowFileError(ShownName(listName), "the list names no data file");
}

std::string FirstDataFile(FileListStream& list, RunLog& log) {
  std::string name;
  // Makes the result independent of names read earlier; the list is left after its first name, so
  // a full pass must rewind again.
  list.Rewind();
  if (!list.NextName(name)) ThrowNoDataFile(list.name());
  log.FirstDataFile(name);
  return name;
}

RowsRead EarliestFault(const std::vector<RowsRead>& findings) {
  RowsRead earliest;
  for (const RowsRead& found : findings) {
    if (found.faulty() && (!earliest.faulty() || found.faultLine < earliest.faultLine)) earliest = found;
  }
  return earliest;
}

SampleCensus FinishCensus(const std::string& file, std::int32_t snps, std::int32_t n,
                          const RowsRead& found, std::vector<std::int32_t> phenotypes, RunLog& log) {
  if (found.faulty()) ThrowLineFault(ShownName(file), found.faultLine + 1, snps, found.fault);
  // The tally below covers the whole vector, where rows never read would still hold 0 and count as
  // controls.
  if (found.rows < n) {
    ThrowFileError(ShownName(file), "the file ends after " + std::to_string(found.rows) + " rows, but it held " +
                             std::to_string(n) + " line feeds when its size was taken");
  }
  SampleCensus census;
  census.firstFile = file;
  census.phenotypes = std::move(phenotypes);
  for (const std::int32_t phenotype : census.phenotypes) {
    // Any nonzero phenotype counts as a case, be it 1, 2 or -1.
    if (GroupOfPhenotype(phenotype) == 0) {
      ++census.ncase;
    } else {
      ++census.nctrl;
    }
  }
  log.Census(n, census.ncase, census.nctrl);
  log.PlaneWords(PlaneWordCount(census.ncase), PlaneWordCount(census.nctrl));
  return census;
}

void CheckLoadedFile(const std::string& file, std::int32_t snps, std::int32_t n,
                     const RowsRead& found, const SampleCensus& census) {
  // Must precede the general fault test: a mismatch has no line fault, and ThrowLineFault would
  // report an internal error.
  if (found.faulty() && found.phenotypeMismatch) {
    ThrowInputError(ShownName(file), found.faultLine + 1,
                    "phenotype " + std::to_string(found.phenotype) + " differs from the phenotype " +
                        std::to_string(census.phenotypes[found.faultLine]) + " of the same row in " +
                        ShownName(census.firstFile));
  }
  if (found.faulty()) ThrowLineFault(ShownName(file), found.faultLine + 1, snps, found.fault);
  if (found.rows < n) {
    ThrowFileError(ShownName(file), "the file ends after " + std::to_string(found.rows) + " rows, but " +
                             ShownName(census.firstFile) + " has " + std::to_string(n) + " samples");
  }
}

}  // namespace pairscreen
