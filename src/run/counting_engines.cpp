#include "run/counting_engines.h"

#include "core/internal_error.h"

#include "screen/fast/fast_screener.h"
#include "screen/literal_screener.h"
#include "run/subset_screener.h"
#include "store/arena_store.h"
#include "store/literal_store.h"
#include "store/subset_store.h"

namespace pairscreen {
namespace {
template <typename Store>
const Store& StoreOf(const GenotypeStore& store) {
  const auto* typed = dynamic_cast<const Store*>(&store);
  if (typed == nullptr) throw InternalError("a screener was given a store of another engine");
  return *typed;
}
}  // namespace

std::unique_ptr<GenotypeStore> LiteralCounting::CreateStore(const Dataset& dataset) const {
  // The literal screener derives cells from per-SNP counts, which needs every call.
  if (dataset.missingCalls) throw InternalError("the literal engine screens complete data only");
  return std::make_unique<LiteralStore>(dataset.p, dataset.ncase, dataset.nctrl);
}

std::unique_ptr<PairScreener> LiteralCounting::CreateScreener(const GenotypeStore& store,
                                                              const ScreenInputs& inputs) const {
  return std::make_unique<LiteralScreener>(StoreOf<LiteralStore>(store).planes(), inputs);
}

std::unique_ptr<GenotypeStore> FastCounting::CreateStore(const Dataset& dataset) const {
  return std::make_unique<ArenaStore>(dataset.p, dataset.ncase, dataset.nctrl, dataset.missingCalls);
}

void FastCounting::FinishLoad(GenotypeStore& store) const {
  if (auto* arena = dynamic_cast<ArenaStore*>(&store)) arena->DropPlanesIfComplete();
  if (auto* subset = dynamic_cast<SubsetStore*>(&store)) subset->DropPlanesIfComplete();
}

std::unique_ptr<PairScreener> FastCounting::CreateScreener(const GenotypeStore& store,
                                                           const ScreenInputs& inputs) const {
  // A share's store holds some SNPs only, at their own indices.
  if (const auto* subset = dynamic_cast<const SubsetStore*>(&store)) return std::make_unique<SubsetScreener>(*subset, inputs);
  return std::make_unique<FastScreener>(StoreOf<ArenaStore>(store).arena(), inputs);
}

}  // namespace pairscreen
