// The genotype loader: every data file's first n rows into the genotype store.

#include <cstdio>
#include <vector>

#include "common/run_clock.h"
#include "common/run_error.h"
#include "input/input.h"
#include "input/line_reader.h"

namespace pairscreen {
namespace {

// Reads and checks the first n rows of one data file and hands each row to the sink.
void LoadFile(LineReader& reader, std::int32_t firstSnp, std::int32_t snps, std::int32_t n,
              const SampleCensus& census, GenotypeSink& sink) {
  const std::string& name = reader.name();
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(snps));
  // Samples are numbered separately within each group, and the start at -1 makes the pre-increment
  // below give 0 first. Phenotypes 1, 0, 1 fall in groups 0, 1, 0 and so get sample numbers 0, 0,
  // 1.
  std::int32_t sampleOfGroup[2] = {-1, -1};
  std::string_view line;
  for (std::int32_t row = 0; row < n; ++row) {
    // `row` equals the number of rows already read, so it goes into the message as the file's
    // length.
    if (!reader.Next(line)) {
      ThrowDataFileShort(name, row, n, census.firstFile);
    }
    std::int32_t phenotype = 0;
    const LineFault fault = ParseDataLine(line, snps, phenotype, codes.data());
    if (fault.kind != LineFault::Kind::kNone) ThrowLineFault(name, reader.lineNumber(), snps, fault);
    // Equal phenotypes row by row give a row the same group and sample number in every file, so
    // the SNPs of all files line up on the same samples. This must come before the row is stored.
    CheckPhenotype(name, reader.lineNumber(), phenotype, census.phenotypes[row], census.firstFile);
    const std::int32_t group = GroupOfPhenotype(phenotype);
    sink.StoreRow(firstSnp, group, ++sampleOfGroup[group], codes.data(), snps);
  }
}

}  // namespace

void ThrowDataFileShort(const std::string& file, std::int64_t rows, std::int32_t n,
                        const std::string& firstFile) {
  ThrowFileError(file, "the file ends after " + std::to_string(rows) + " rows, but " + firstFile +
                           " has " + std::to_string(n) + " samples");
}

void CheckPhenotype(const std::string& file, std::int64_t line, std::int32_t phenotype,
                    std::int32_t expected, const std::string& firstFile) {
  if (phenotype != expected) {
    ThrowInputError(file, line,
                    "phenotype " + std::to_string(phenotype) + " differs from the phenotype " +
                        std::to_string(expected) + " of the same row in " + firstFile);
  }
}

// Needs `census.phenotypes` to hold at least n entries, and `dataSize` to come from the same list
// in the same order, since names and column counts are matched by position alone.
void LoadGenotypes(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                   const SampleCensus& census, GenotypeSink& sink) {
  list.Rewind();
  const RunClockReading start = ReadRunClock();
  std::int32_t firstSnp = 0;
  std::int32_t file = 0;
  std::string name;
  while (list.NextName(name)) {
    ++file;
    // Stops before `snps(file - 1)` would index past the entries: with 2 files there are 4
    // entries, and a third name would ask for entries[4].
    if (file > dataSize.files) ThrowFileError(list.name(), "the list changed during the run");
    LineReader reader(name);
    std::printf("Loading data in file %d: %s\n", file, name.c_str());
    const std::int32_t snps = dataSize.snps(file - 1);
    LoadFile(reader, firstSnp, snps, n, census, sink);
    // SNPs are numbered across files in list order: files of 100 and 50 columns start at SNP 0 and
    // SNP 100.
    firstSnp += snps;
  }
  list.Close();
  const RunClockReading finish = ReadRunClock();
  std::printf("cputime for loading data: %d seconds\n", SecondsBetween(start, finish));
}

}  // namespace pairscreen
