#pragma once
// The rules of reading the text format that both readers follow, each written once: the
// first data file, the end of the census, and the check of every file once its rows have
// been read (the first fault in line order, then a file that ends too early).

#include <cstdint>
#include <string>
#include <vector>

#include "formats/text/text_input.h"

namespace pairscreen {

[[noreturn]] void ThrowNoDataFile(const std::string& listName);

// Reads the list's first name from its start and logs it.
std::string FirstDataFile(FileListStream& list, RunLog& log);

// What reading the first n rows of one data file found.
struct RowsRead {
  std::int64_t rows = 0;             // rows present, up to n
  std::int64_t faultLine = -1;       // 0-based line of the first fault, or -1
  LineFault fault;                   // that fault, unless it is a phenotype mismatch
  bool phenotypeMismatch = false;
  std::int32_t phenotype = 0;        // the mismatching phenotype
  bool faulty() const { return faultLine >= 0; }
};

// The earliest of several chunks' findings (rows are not summed).
RowsRead EarliestFault(const std::vector<RowsRead>& findings);

// Checks what the census found in the first file, then tallies the groups of its
// phenotypes and logs the census lines.
SampleCensus FinishCensus(const std::string& file, std::int32_t snps, std::int32_t n,
                          const RowsRead& found, std::vector<std::int32_t> phenotypes, RunLog& log);

// Checks what loading found in a data file (its first fault, or that it ends early).
void CheckLoadedFile(const std::string& file, std::int32_t snps, std::int32_t n,
                     const RowsRead& found, const SampleCensus& census);

}  // namespace pairscreen
