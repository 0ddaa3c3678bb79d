#pragma once
// The run sequence shared by both programs: the phases in their fixed order, the console
// log, the screening clock and the result files. An engine supplies the genotype store
// and the phases that work on it.

#include <cstdint>

#include "analysis/analysis.h"
#include "input/input.h"

namespace pairscreen {

class ScreenEngine {
 public:
  virtual ~ScreenEngine() = default;
  virtual SampleCensus CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1) = 0;
  virtual void CreateStore(std::int32_t p, const SampleCensus& census) = 0;
  virtual void Load(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                    const SampleCensus& census) = 0;
  // Fills the arrays (created here) and writes MarginalAssociation.txt.
  virtual void MarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase,
                            MarginalArrays& arrays) = 0;
  virtual void FillGenotypeCounts(std::int32_t p, std::int32_t* genotypeCounts) = 0;
  // Prints the threshold and progress lines and fills the list.
  virtual void ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase, std::int32_t nctrl,
                           const std::int32_t* genotypeCounts, const double* marginal,
                           std::int32_t* pairTable, AssociationList& list) = 0;
  virtual void ReleaseStore() = 0;
};

// Runs every phase once; throws RunError or std::bad_alloc on failure.
void RunScreen(ScreenEngine& engine);

// Writes cputime.txt: "n= %d, p = %d, cputime = %d seconds." without a line feed.
void WriteRunSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds);

// Prints a failure's line on the error stream after what the console already holds.
void ReportFailure(const char* message);

}  // namespace pairscreen
