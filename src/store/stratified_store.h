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

// The store of a stratified scan of pair sets: every SNP in a whole stratified store (the
// marginal test, the genotype counts and codes see the whole data set), and the scanned
// SNPs again in the scan's order in a second, local one, whose contiguous positions the
// screener counts. The scanned SNPs' planes are thus kept twice.
class ScanStratifiedStore final : public GenotypeStore {
 public:
  // `scanned`: distinct SNPs of [0, p) in the scan's order.
  ScanStratifiedStore(const std::vector<std::int32_t>& scanned, std::int32_t p, std::int32_t ncase, std::int32_t nctrl,
                      const std::vector<std::int32_t>& sampleStrata, int strata);

  void StoreRows(const RowBatch& batch) override;
  void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) override;
  std::int32_t snps() const override { return whole_.snps(); }
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const override {
    whole_.CountGenotypes(s, cases, controls);
  }
  void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const override {
    whole_.CountPairTable(a, b, table);
  }
  int tableStrata() const override { return whole_.tableStrata(); }
  void SnpCodes(std::int32_t s, std::uint8_t* codes) const override { whole_.SnpCodes(s, codes); }
  void Release() override;
  void DropPlanesIfComplete();

  const StratifiedStore& whole() const { return whole_; }
  // The scanned SNPs at their local indices.
  const StratifiedStore& scanned() const { return scanned_; }
  std::int32_t Local(std::int32_t s) const { return localOf_[static_cast<std::size_t>(s)]; }
  std::int32_t Global(std::int32_t local) const { return globalOf_[static_cast<std::size_t>(local)]; }
  std::int32_t scannedCount() const { return static_cast<std::int32_t>(globalOf_.size()); }

 private:
  StratifiedStore whole_;
  StratifiedStore scanned_;
  std::vector<std::int32_t> localOf_;
  std::vector<std::int32_t> globalOf_;
};

}  // namespace pairscreen
