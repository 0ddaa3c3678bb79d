#pragma once
// How pairs are counted, as a store and a screener that go together: the literal planes
// with the literal screener (pairscreen), or the plane arena with the counting kernels
// and the estimate (pairscreen-mt).

#include <memory>

#include "formats/dataset.h"
#include "screen/pair_screener.h"
#include "store/genotype_store.h"

namespace pairscreen {

class CountingEngine {
 public:
  virtual ~CountingEngine() = default;
  virtual std::unique_ptr<GenotypeStore> CreateStore(const Dataset& dataset) const = 0;
  // After the store is filled: a chance to reshape it for the screen.
  virtual void FinishLoad(GenotypeStore&) const {}
  // The store must be one this engine created.
  virtual std::unique_ptr<PairScreener> CreateScreener(const GenotypeStore& store,
                                                       const ScreenInputs& inputs) const = 0;
};

class LiteralCounting final : public CountingEngine {
 public:
  std::unique_ptr<GenotypeStore> CreateStore(const Dataset& dataset) const override;
  std::unique_ptr<PairScreener> CreateScreener(const GenotypeStore& store,
                                               const ScreenInputs& inputs) const override;
};

class FastCounting final : public CountingEngine {
 public:
  std::unique_ptr<GenotypeStore> CreateStore(const Dataset& dataset) const override;
  // Data that may miss calls but has none takes the complete-data path.
  void FinishLoad(GenotypeStore& store) const override;
  std::unique_ptr<PairScreener> CreateScreener(const GenotypeStore& store,
                                               const ScreenInputs& inputs) const override;
};

}  // namespace pairscreen
