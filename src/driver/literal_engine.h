/*
 * Keeps genotypes as bit planes and runs the screen's phases on them. The loader hands rows of
 * codes to PlaneSink, which sets the matching bits in planes owned by LiteralEngine, and the
 * engine's later phases count from those planes.
 */
#pragma once
// The literal engine of pairscreen: separate planes per (SNP, genotype, group), table
// bit counts, and one pair at a time.

#include "driver/run_sequence.h"
#include "genotype/genotype.h"

namespace pairscreen {

// Sets one bit per genotype through SetGenotypeBit.
class PlaneSink final : public GenotypeSink {
 public:
  explicit PlaneSink(GenotypePlanes& planes) : planes_(planes) {}
  // The codes of a row belong to consecutive SNPs of one sample: firstSnp 100 with count 3 sets
  // bits for SNPs 100, 101 and 102.
  void StoreRow(std::int32_t firstSnp, std::int32_t group, std::int32_t sample,
                const std::uint8_t* codes, std::int32_t count) override {
    for (std::int32_t j = 0; j < count; ++j) SetGenotypeBit(planes_, firstSnp + j, codes[j], group, sample);
  }

 private:
  GenotypePlanes& planes_;
};

class LiteralEngine final : public ScreenEngine {
 public:
  // Frees the planes when an exception skips ReleaseStore. After a complete run both calls happen,
  // so releasing must stay harmless when repeated.
  ~LiteralEngine() override { ReleaseGenotypePlanes(planes_); }
  SampleCensus CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1) override;
  void CreateStore(std::int32_t p, const SampleCensus& census) override;
  void Load(FileListStream& list, const DataSize& dataSize, std::int32_t n,
            const SampleCensus& census) override;
  void MarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase,
                    MarginalArrays& arrays) override;
  void FillGenotypeCounts(std::int32_t p, std::int32_t* genotypeCounts) override;
  void ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase, std::int32_t nctrl,
                   const std::int32_t* genotypeCounts, const double* marginal,
                   std::int32_t* pairTable, AssociationList& list) override;
  void ReleaseStore() override { ReleaseGenotypePlanes(planes_); }

 private:
  GenotypePlanes planes_;
};

}  // namespace pairscreen
