// The sample census: cases and controls of the first data file's first n rows.

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/run_error.h"
#include "input/input.h"
#include "input/line_reader.h"

namespace pairscreen {

// Counts the cases and controls of the first data file and derives from them how many 64-bit words
// a plane of each group takes. CountSamples parses the first n rows and keeps their phenotypes,
// then FinishCensus tallies these and sizes the planes. The kept phenotypes later serve the loader
// as the reference for each row. Word counts round up, and the factor 1/64 is exact in binary: 64
// samples give 1 word, 65 give 2, and 0 give 0.
std::int32_t PlaneWordCount(std::int32_t samples) {
  return static_cast<std::int32_t>(std::ceil(samples * 0.015625));
}

// The tallies come from `census.phenotypes` while `n` is only printed, so the vector must hold
// exactly n entries for the printed total to equal ncase + nctrl.
void FinishCensus(std::int32_t n, SampleCensus& census) {
  census.ncase = 0;
  census.nctrl = 0;
  for (const std::int32_t phenotype : census.phenotypes) {
    if (GroupOfPhenotype(phenotype) == 0) {
      ++census.ncase;
    } else {
      ++census.nctrl;
    }
  }
  std::printf("total sample: %d (ncase = %d; nctrl = %d).\n", n, census.ncase, census.nctrl);
  census.nLongIntcase = PlaneWordCount(census.ncase);
  census.nLongIntctrl = PlaneWordCount(census.nctrl);
  std::printf("nLongIntcase = %d; nLongIntctrl = %d.\n", census.nLongIntcase, census.nLongIntctrl);
}

void ThrowFirstFileShort(const std::string& file, std::int64_t rows, std::int32_t n) {
  ThrowFileError(file, "the file ends after " + std::to_string(rows) + " rows, but it held " +
                           std::to_string(n) + " line feeds when its size was taken");
}

SampleCensus CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1) {
  SampleCensus census;
  list.Rewind();
  if (!list.NextName(census.firstFile)) ThrowFileError(list.name(), "the list names no data file");
  std::printf("%s\n", census.firstFile.c_str());
  LineReader reader(census.firstFile);
  // Sized before the loop because the parser writes each phenotype straight into its row's
  // element.
  census.phenotypes.resize(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(p1));
  std::string_view line;
  for (std::int32_t row = 0; row < n; ++row) {
    if (!reader.Next(line)) {
      ThrowFirstFileShort(census.firstFile, row, n);
    }
    // The genotype codes are parsed only to check the row; the next row overwrites them, and the
    // loader reads them again.
    const LineFault fault = ParseDataLine(line, p1, census.phenotypes[row], codes.data());
    if (fault.kind != LineFault::Kind::kNone) {
      ThrowLineFault(census.firstFile, reader.lineNumber(), p1, fault);
    }
  }
  FinishCensus(n, census);
  return census;
}

}  // namespace pairscreen
