#pragma once
// The literal planes behind the store interface: every genotype, including genotype 2,
// has a plane of its own, and every count is a plane count.

#include "store/genotype_planes.h"
#include "store/genotype_store.h"

namespace pairscreen {

class LiteralStore final : public GenotypeStore {
 public:
  // Zero-filled planes for p SNPs of ncase cases and nctrl controls; throws
  // std::bad_alloc when storage runs out.
  LiteralStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl);
  ~LiteralStore() override { ReleaseGenotypePlanes(planes_); }

  void StoreRows(const RowBatch& batch) override;
  void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) override;
  std::int32_t snps() const override { return planes_.p; }
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const override;
  void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const override;
  void SnpCodes(std::int32_t s, std::uint8_t* codes) const override;
  void Release() override { ReleaseGenotypePlanes(planes_); }

  const GenotypePlanes& planes() const { return planes_; }

 private:
  std::int32_t groupSize_[2];
  GenotypePlanes planes_;
};

}  // namespace pairscreen
