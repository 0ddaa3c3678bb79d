#pragma once
// The store of a stratified screen: the cases and the controls of each stratum are groups
// of their own, one plane arena per stratum, so that every pair table is one table per
// stratum counted by the same kernels. Filled by SNP from planes of all cases and all
// controls (store order); each stratum's planes are padded to whole 512-bit vectors like
// any arena's.

#include <array>
#include <memory>
#include <vector>

#include "store/arena_store.h"
#include "store/genotype_store.h"

namespace pairscreen {

class StratifiedStore final : public GenotypeStore {
 public:
  // sampleStrata: the stratum (0 .. strata - 1) of each sample in store order, the ncase
  // cases first. Throws std::bad_alloc when the storage cannot be obtained.
  StratifiedStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl, const std::vector<std::int32_t>& sampleStrata,
                  int strata);

  void StoreRows(const RowBatch& batch) override;
  void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) override;
  std::int32_t snps() const override { return p_; }
  // Totals over the strata.
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const override;
  // One 2 x 3 x 3 table per stratum, stratum after stratum: tableStrata() * kPairTableSize cells.
  void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const override;
  int tableStrata() const override { return static_cast<int>(strata_.size()); }
  void SnpCodes(std::int32_t s, std::uint8_t* codes) const override;
  void Release() override;

  int strata() const { return static_cast<int>(strata_.size()); }
  const ArenaStore& stratum(int k) const { return *strata_[static_cast<std::size_t>(k)]; }
  std::int32_t ncase(int k) const { return static_cast<std::int32_t>(members_[static_cast<std::size_t>(k)][0].size()); }
  std::int32_t nctrl(int k) const { return static_cast<std::int32_t>(members_[static_cast<std::size_t>(k)][1].size()); }
  // Drops the genotype 2 planes of each stratum that has a call for every sample.
  void DropPlanesIfComplete();

 private:
  std::int32_t p_;
  std::int32_t groupSize_[2];
  std::vector<std::unique_ptr<ArenaStore>> strata_;
  // members_[k][g]: the samples of group g in stratum k, by their index within group g.
  std::vector<std::array<std::vector<std::int32_t>, 2>> members_;
};

}  // namespace pairscreen
