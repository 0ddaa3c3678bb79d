#pragma once
// How pairs are counted, as a store and a screener that go together: the literal planes
// with the literal screener (pairscreen), or the plane arena with the counting kernels
// and the estimate (pairscreen-mt). The engine creates the store and keeps it with the
// screener made for it, so that no store is ever paired with another engine's screener.

#include <memory>
#include <vector>

#include "formats/dataset.h"
#include "screen/marginal_association.h"
#include "screen/pair_scan.h"
#include "screen/pair_screener.h"
#include "store/genotype_store.h"
#include "store/snp_span.h"

namespace pairscreen {

// A store one engine created, with what that engine does with it.
class CountingStore {
 public:
  virtual ~CountingStore() = default;
  virtual GenotypeStore& store() = 0;
  // After the store is filled: a chance to reshape it for the screen.
  virtual void FinishLoad() {}
  virtual std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const = 0;
  // The marginal test of the filled store.
  virtual SnpResults MarginalTest(const Dataset& dataset, int threads) {
    return RunMarginalTest(store(), dataset.n, dataset.ncase, threads);
  }
  // The filled store alone, for what reads genotypes after the screen (the follow-up).
  virtual std::unique_ptr<GenotypeStore> TakeStore() = 0;
};

class CountingEngine {
 public:
  virtual ~CountingEngine() = default;
  virtual std::unique_ptr<CountingStore> CreateStore(const Dataset& dataset) const = 0;
  // A store that holds the planes of the SNPs in `held` only (sorted, disjoint spans:
  // those a share's tiles touch), filled by SNP; an engine without one holds every SNP.
  virtual std::unique_ptr<CountingStore> CreateSubsetStore(const Dataset& dataset,
                                                           const std::vector<SnpSpan>& held) const {
    (void)held;
    return CreateStore(dataset);
  }
  // A store of the positions in `held` (sorted, disjoint spans of the scan's positions),
  // in the scan's order, with a screener over the scan's plan; `scan` outlives the store.
  // An engine without one screens every pair only.
  virtual std::unique_ptr<CountingStore> CreateScanStore(const Dataset& dataset, const PairScan& scan,
                                                         const std::vector<SnpSpan>& held) const;
};

class LiteralCounting final : public CountingEngine {
 public:
  std::unique_ptr<CountingStore> CreateStore(const Dataset& dataset) const override;
};

class FastCounting final : public CountingEngine {
 public:
  // Data that may miss calls but has none takes the complete-data path.
  std::unique_ptr<CountingStore> CreateStore(const Dataset& dataset) const override;
  std::unique_ptr<CountingStore> CreateSubsetStore(const Dataset& dataset,
                                                   const std::vector<SnpSpan>& held) const override;
  std::unique_ptr<CountingStore> CreateScanStore(const Dataset& dataset, const PairScan& scan,
                                                 const std::vector<SnpSpan>& held) const override;
};

}  // namespace pairscreen
