#pragma once
// A store that holds the planes of some SNPs only (those a share of the screen touches)
// and the genotype counts of every SNP, so that the marginal test and the gate see the
// whole data set while memory grows with the share. SNPs keep their indices in the data
// set; the planes of SNP s sit at Local(s) in an arena store of the held SNPs. Filled by
// SNP only (a SNP-major format).

#include <cstdint>
#include <vector>

#include "store/arena_store.h"
#include "store/genotype_store.h"
#include "store/snp_span.h"

namespace pairscreen {

class SubsetStore final : public GenotypeStore {
 public:
  // `held`: sorted, disjoint spans of [0, p). Planes are kept for missing calls.
  SubsetStore(std::int32_t p, const std::vector<SnpSpan>& held, std::int32_t ncase, std::int32_t nctrl);
  // `held.snps`: distinct SNPs of [0, p) in the order their planes are kept (a scan's order).
  struct InOrder {
    std::vector<std::int32_t> snps;
  };
  SubsetStore(const InOrder& held, std::int32_t p, std::int32_t ncase, std::int32_t nctrl);

  // The text format fills by row: not supported here (its readers fill a whole store).
  void StoreRows(const RowBatch& batch) override;
  // Counts the SNP's calls, and keeps its planes when the SNP is held.
  void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) override;
  std::int32_t snps() const override { return p_; }
  void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const override;
  // Both SNPs must be held.
  void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const override;
  void SnpCodes(std::int32_t s, std::uint8_t* codes) const override;
  void Release() override;

  // Local index of a held SNP, -1 for one not held; and the data-set index of a local one.
  std::int32_t Local(std::int32_t s) const { return localOf_[s]; }
  std::int32_t Global(std::int32_t local) const { return globalOf_[local]; }
  std::int32_t heldCount() const { return static_cast<std::int32_t>(globalOf_.size()); }
  const ArenaStore& held() const { return held_; }
  // Drops the genotype 2 planes when every SNP of the data set (not only the held ones)
  // has every call: the decision a whole store makes, so that pairs take the same path.
  void DropPlanesIfComplete();

 private:
  std::int32_t Held(std::int32_t s) const;

  std::int32_t p_;
  std::int32_t groupSize_[2];
  std::vector<std::int32_t> localOf_;
  std::vector<std::int32_t> globalOf_;
  std::vector<std::int32_t> counts_;  // per SNP: cases of genotype 0, 1, 2, then controls
  ArenaStore held_;
};

// SNPs in the spans.
std::int32_t SpanSnpCount(const std::vector<SnpSpan>& spans);

}  // namespace pairscreen
