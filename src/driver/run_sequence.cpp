/*
 * Drives one complete screen, from scanning the input to writing the results, through whatever
 * engine it is given. The data size and sample census found first determine the storage, and the
 * marginal values and genotype counts computed next feed the pair screen. Failures leave as
 * exceptions, which the caller can report through ReportFailure.
 */
#include "driver/run_sequence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "common/run_clock.h"
#include "common/run_error.h"

namespace pairscreen {

void RunScreen(ScreenEngine& engine) {
  FileListStream list(kFileListName);
  BuildPopCountTable();
  std::printf("start loading ...\n");

  const DataSize dataSize = ScanDataSize(kFileListName);
  const std::int32_t n = dataSize.rows(0);
  const std::int32_t p = ReportDataSize(dataSize);

  const SampleCensus census = engine.CountSamples(list, n, dataSize.snps(0));
  engine.CreateStore(p, census);
  engine.Load(list, dataSize, n, census);

  MarginalArrays marginalArrays;
  engine.MarginalTest(p, n, census.ncase, marginalArrays);

  // The product is formed in size_t, so a large p cannot overflow 32-bit arithmetic.
  std::vector<std::int32_t> genotypeCounts(static_cast<std::size_t>(kGenotypeCountsSize) * p);
  engine.FillGenotypeCounts(p, genotypeCounts.data());

  // The clock brackets the pair screen and its small allocations; loading and the marginal test
  // are not part of the reported seconds.
  const RunClockReading screeningStart = ReadRunClock();
  auto pairTable = std::make_unique<std::int32_t[]>(kPairTableSize);
  AssociationList associations;
  engine.ScreenPairs(p, n, census.ncase, census.nctrl, genotypeCounts.data(),
                     marginalArrays.marginal.data(), pairTable.get(), associations);
  const std::int32_t screeningSeconds = SecondsBetween(screeningStart, ReadRunClock());

  std::printf("AssociationCount = %d \n", associations.count());
  WriteAssociationRecords(associations, marginalArrays.marginal.data());
  WriteRunSummary(n, p, screeningSeconds);
  std::printf("cputime: %d\n", screeningSeconds);
  // A console log that could not be written is a failed run, not a quiet one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw RunError(std::string("error writing the console log to standard output: ") + std::strerror(errno));
  }

  // Storage is given back explicitly only on success; when an exception skips these lines, the
  // locals' destructors run instead.
  engine.ReleaseStore();
  associations.Release();
  marginalArrays = MarginalArrays();
  pairTable.reset();
  genotypeCounts = std::vector<std::int32_t>();
}

void ReportFailure(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message);
}

}  // namespace pairscreen
