#pragma once
// The engine of pairscreen-mt: the same phases as the literal engine, on a plane arena,
// with parallel reading, counting kernels and the estimated-statistics filter. Every
// number it writes comes from the same statistics code as the literal engine's.

#include <cstdint>

#include "driver/run_sequence.h"
#include "engine/plane_arena.h"

namespace pairscreen {

class ParallelEngine final : public ScreenEngine {
 public:
  explicit ParallelEngine(int threads);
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
  void ReleaseStore() override { arena_ = PlaneArena(); }

  int threads() const { return threads_; }
  const PlaneArena& arena() const { return arena_; }

 private:
  // Cases and controls of genotypes 0, 1 and 2 of SNP s, the last by difference.
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const;

  int threads_;
  std::int32_t ncase_ = 0;
  std::int32_t nctrl_ = 0;
  PlaneArena arena_;
};

}  // namespace pairscreen
