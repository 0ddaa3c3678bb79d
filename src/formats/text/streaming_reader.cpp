// The streaming reader: every data file line by line, one row at a time into the store.

#include <vector>

#include "core/genotype_sink.h"
#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "formats/line_reader.h"
#include "formats/text/text_readers.h"
#include "formats/text/text_rules.h"

namespace pairscreen {
namespace {

// Reads up to n rows, stopping at the first fault; calls take(row, phenotype, codes) for
// every well-formed row, which may end the reading by returning false (a mismatch).
template <typename Take>
RowsRead ReadRows(LineReader& reader, std::int32_t snps, std::int32_t n, Take&& take) {
  RowsRead found;
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(snps));
  std::string_view line;
  for (std::int32_t row = 0; row < n; ++row) {
    // Running out of lines is no fault here: rows stays below n, and the caller's check turns that
    // into its own message about a file that ends early.
    if (!reader.Next(line)) return found;
    std::int32_t phenotype = 0;
    const LineFault fault = ParseDataLine(line, snps, phenotype, codes.data());
    if (fault.kind != LineFault::Kind::kNone) {
      // The faulty row is not counted, so a fault on the fifth line gives faultLine 4 and rows 4;
      // messages add 1 to faultLine.
      found.faultLine = row;
      found.fault = fault;
      return found;
    }
    if (!take(row, phenotype, codes.data())) {
      found.faultLine = row;
      // The fault member keeps kind kNone on this path, so this flag alone tells the later check
      // which message applies.
      found.phenotypeMismatch = true;
      found.phenotype = phenotype;
      return found;
    }
    found.rows = row + 1;
  }
  return found;
}

}  // namespace

Dataset TextDataset(const DataSize& dataSize, std::int32_t p, const SampleCensus& census) {
  Dataset dataset;
  dataset.n = dataSize.rows(0);
  dataset.ncase = census.ncase;
  dataset.nctrl = census.nctrl;
  dataset.p = p;
  for (std::int32_t f = 0; f < dataSize.files; ++f) {
    dataset.files.push_back({dataSize.names[f], dataSize.bytes[f]});
  }
  dataset.snps = SnpCatalog::Indexed(p);
  return dataset;
}

StreamingTextReader::StreamingTextReader(std::string listName) : list_(std::move(listName)) {}

// Scans the dimensions, then parses the whole first file to collect its phenotypes; its genotype
// codes are checked and dropped. Load depends on the dataSize_ and census_ set here, so this must
// run first.
Dataset StreamingTextReader::ReadShape(RunLog& log) {
  dataSize_ = ScanDataSize(list_.name(), log);
  const std::int32_t n = dataSize_.rows(0);
  const std::int32_t p = ReportDataSize(dataSize_, log);
  const std::string first = FirstDataFile(list_, log);
  LineReader reader(first, TextFileNaming());
  reader.file().Expect(dataSize_.stamps[0]);
  std::vector<std::int32_t> phenotypes(static_cast<std::size_t>(n));
  const RowsRead found = ReadRows(reader, dataSize_.snps(0), n, [&](std::int32_t row, std::int32_t phenotype, const std::uint8_t*) {
    phenotypes[row] = phenotype;
    return true;
  });
  // Comes before the findings are judged, so that a file altered during the read is not blamed for
  // a bad row.
  reader.file().CheckUnchanged();
  census_ = FinishCensus(first, dataSize_.snps(0), n, found, std::move(phenotypes), log);
  return TextDataset(dataSize_, p, census_);
}

void StreamingTextReader::Load(GenotypeSink& sink, RunLog& log) {
  list_.Rewind();
  const RunClockReading start = ReadRunClock();
  const std::int32_t n = dataSize_.rows(0);
  std::int32_t firstSnp = 0;
  std::int32_t file = 0;
  std::string name;
  while (list_.NextName(name)) {
    ++file;
    // Without this bound, a list that yields more names than the scan saw would index past the end
    // of stamps and entries.
    if (file > dataSize_.files) ThrowFileError(ShownName(list_.name()), "the list changed during the run");
    LineReader reader(name, TextFileNaming());
    log.LoadingFile(file, name);
    reader.file().Expect(dataSize_.stamps[file - 1]);
    const std::int32_t snps = dataSize_.snps(file - 1);
    // The counters restart for every file, so a given row gets the same slot in each. Phenotypes
    // 1, 0, 1 yield group and sample (0,0), (1,0), (0,1).
    std::int32_t sampleOfGroup[2] = {-1, -1};
    const RowsRead found = ReadRows(reader, snps, n, [&](std::int32_t row, std::int32_t phenotype, const std::uint8_t* codes) {
      // Compared before a slot is taken, so sample numbers stay within the census's group counts.
      if (phenotype != census_.phenotypes[row]) return false;
      const std::int32_t group = GroupOfPhenotype(phenotype);
      const RowSlot slot{group, ++sampleOfGroup[group], false};
      sink.StoreRows(RowBatch{firstSnp, snps, 1, codes, &slot});
      return true;
    });
    // Rows ahead of a fault are already in the sink when these checks run; a throw leaves it
    // partly filled.
    reader.file().CheckUnchanged();
    CheckLoadedFile(name, snps, n, found, census_);
    // Files of 3 and 2 SNP columns start at SNPs 0 and 3.
    firstSnp += snps;
  }
  list_.Close();
  log.LoadSeconds(SecondsBetween(start, ReadRunClock()));
}

}  // namespace pairscreen
