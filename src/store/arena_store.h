#pragma once
// The plane arena behind the store interface. For complete data genotype 2 is not stored
// (its count is the group size less the other two); a store made for missing calls keeps
// all three genotype planes per group instead, so that a sample in none of them has no
// call and every count is over the called samples.

#include <atomic>
#include <vector>

#include "store/genotype_store.h"
#include "store/plane_arena.h"

namespace pairscreen {

struct RowRun;  // a run of a batch's rows, see arena_store.cpp

class ArenaStore final : public GenotypeStore {
 public:
  // Zero-filled; throws std::bad_alloc when the storage cannot be obtained. A store for
  // missing calls keeps genotype 2 planes too, and can be filled by SNP only.
  ArenaStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl, bool missingCalls = false);

  void StoreRows(const RowBatch& batch) override;
  void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) override;
  std::int32_t snps() const override { return arena_.p(); }
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const override;
  void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const override;
  void SnpCodes(std::int32_t s, std::uint8_t* codes) const override;
  void Release() override { arena_ = PlaneArena(); }

  const PlaneArena& arena() const { return arena_; }
  // True while the store counts by called samples (three planes per group).
  bool countsCalls() const { return arena_.planesPerGroup() == 3; }
  // When every sample has a call at every SNP, drops the genotype 2 planes so that pairs
  // take the complete-data path; returns whether it did.
  bool DropPlanesIfComplete();

 private:
  void StoreRunsOfConsecutiveSamples(const RowBatch& batch, const std::vector<RowRun>& runs);
  void StoreRunsRowByRow(const RowBatch& batch, const std::vector<RowRun>& runs);

  std::int32_t groupSize_[2];
  PlaneArena arena_;
  // Set by StoreSnp when a SNP lacks a call for some sample.
  std::atomic<bool> sawMissingCall_{false};
};

}  // namespace pairscreen
