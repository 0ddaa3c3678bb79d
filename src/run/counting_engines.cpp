/*
 * Joins each kind of genotype store to the screener that reads it, behind the CountingStore
 * interface. An engine's Create method picks the pair from the data set and the scan: stratified
 * data gets stratified stores, a share or a scan gets a subset store. The returned object owns its
 * store; FinishLoad belongs between filling the store and creating screeners. Screeners are built
 * on the store's contents, so the store has to stay in place while they work.
 */
#include "run/counting_engines.h"

#include "core/internal_error.h"
#include "screen/fast/fast_screener.h"
#include "screen/fast/stratified_screener.h"
#include "screen/fast/subset_screener.h"
#include "screen/literal_screener.h"
#include "store/arena_store.h"
#include "store/literal_store.h"
#include "store/stratified_store.h"
#include "store/subset_store.h"

namespace pairscreen {
namespace {

// The store of one concrete type, known here, and its screener.
template <typename Store>
class TypedCountingStore : public CountingStore {
 public:
  // Takes ownership; the pointer must not be null, because store() and the derived classes
  // dereference it unchecked.
  explicit TypedCountingStore(std::unique_ptr<Store> store) : store_(std::move(store)) {}
  GenotypeStore& store() override { return *store_; }
  // Leaves store_ null, so neither store() nor CreateScreener may be called afterwards.
  std::unique_ptr<GenotypeStore> TakeStore() override { return std::move(store_); }

 protected:
  // Kept under its concrete type so that derived classes reach members such as planes() or arena()
  // without a cast.
  std::unique_ptr<Store> store_;
};

// Screens from the store's planes, so unlike the other wrappers it has no FinishLoad that calls
// DropPlanesIfComplete.
class LiteralCountingStore final : public TypedCountingStore<LiteralStore> {
 public:
  using TypedCountingStore::TypedCountingStore;
  std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const override {
    return std::make_unique<LiteralScreener>(store_->planes(), inputs);
  }
};

class ArenaCountingStore final : public TypedCountingStore<ArenaStore> {
 public:
  using TypedCountingStore::TypedCountingStore;
  void FinishLoad() override { store_->DropPlanesIfComplete(); }
  std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const override {
    return std::make_unique<FastScreener>(store_->arena(), inputs);
  }
};

// A share's store holds some SNPs only, in the plan's order of the scan.
class SubsetCountingStore final : public TypedCountingStore<SubsetStore> {
 public:
  // Chosen for a temporary scan, which is moved into the object. scan_ then refers to the object's
  // own member, so the object must stay at one address; it is created on the heap and handled by
  // pointer.
  SubsetCountingStore(std::unique_ptr<SubsetStore> store, PairScan&& ownScan)
      : TypedCountingStore(std::move(store)), ownScan_(std::move(ownScan)), scan_(ownScan_) {}
  // Chosen for a named scan, which is only borrowed: the caller must keep it alive as long as this
  // object.
  SubsetCountingStore(std::unique_ptr<SubsetStore> store, const PairScan& scan)
      : TypedCountingStore(std::move(store)), scan_(scan) {}
  void FinishLoad() override { store_->DropPlanesIfComplete(); }
  std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const override {
    return std::make_unique<SubsetScreener>(*store_, inputs, scan_);
  }

 private:
  // Stays default-constructed when the scan is borrowed; code here should read scan_, which is
  // right in both cases.
  PairScan ownScan_;
  const PairScan& scan_;
};

// The data-set indices of the scan's positions in the spans, in order.
std::vector<std::int32_t> SnpsAtPositions(const PairScan& scan, const std::vector<SnpSpan>& spans) {
  std::vector<std::int32_t> snps;
  for (const SnpSpan& span : spans) {
    // Spans are half-open: one from 2 to 5 yields the SNPs at positions 2, 3 and 4. The result
    // keeps the order of the spans and does not remove repeats.
    for (std::int32_t position = span.first; position < span.end; ++position) snps.push_back(scan.SnpAt(position));
  }
  return snps;
}

// Each stratum's cases and controls as groups of their own.
class StratifiedCountingStore final : public TypedCountingStore<StratifiedStore> {
 public:
  using TypedCountingStore::TypedCountingStore;
  void FinishLoad() override { store_->DropPlanesIfComplete(); }
  std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const override {
    return std::make_unique<StratifiedScreener>(*store_, inputs);
  }
  // Counts from the stratified store, so the data set argument is not needed.
  SnpResults MarginalTest(const Dataset&, int threads) override { return RunStratifiedMarginalTest(*store_, threads); }
};

// A stratified scan of pair sets: the screener counts the scanned SNPs in the scan's
// order, the marginal test reads every SNP.
class ScanStratifiedCountingStore final : public TypedCountingStore<ScanStratifiedStore> {
 public:
  // The scan is borrowed and must outlive this object.
  ScanStratifiedCountingStore(std::unique_ptr<ScanStratifiedStore> store, const PairScan& scan)
      : TypedCountingStore(std::move(store)), scan_(scan) {}
  void FinishLoad() override { store_->DropPlanesIfComplete(); }
  std::unique_ptr<PairScreener> CreateScreener(const ScreenInputs& inputs) const override {
    const ScanStratifiedStore& store = *store_;
    // SubsetScreener gets the mapping from data-set index to place among the scanned SNPs and
    // back, and a factory for the inner screener, which works on those places alone. The lambdas
    // refer to the store object itself, so it must outlive the screener.
    return std::make_unique<SubsetScreener>(
        HeldSnps{[&store](std::int32_t s) { return store.Local(s); },
                 [&store](std::int32_t l) { return store.Global(l); }, store.scannedCount()},
        inputs, scan_,
        [&store](const ScreenInputs& local) { return std::make_unique<StratifiedScreener>(store.scanned(), local); });
  }
  SnpResults MarginalTest(const Dataset&, int threads) override {
    // Uses whole(), not the scanned() part that the screener counts, so SNPs outside the scan get
    // their marginals too.
    return RunStratifiedMarginalTest(store_->whole(), threads);
  }

 private:
  const PairScan& scan_;
};

// Shared by the full and the subset path of the fast engine.
std::unique_ptr<CountingStore> StratifiedCountingStoreOf(const Dataset& dataset) {
  return std::make_unique<StratifiedCountingStore>(std::make_unique<StratifiedStore>(
      dataset.p, dataset.ncase, dataset.nctrl, dataset.sampleStrata, dataset.tableStrata()));
}

}  // namespace

std::unique_ptr<CountingStore> LiteralCounting::CreateStore(const Dataset& dataset) const {
  // The literal screener derives cells from per-SNP counts, which needs every call.
  if (dataset.missingCalls) throw InternalError("the literal engine screens complete data only");
  return std::make_unique<LiteralCountingStore>(
      std::make_unique<LiteralStore>(dataset.p, dataset.ncase, dataset.nctrl));
}

std::unique_ptr<CountingStore> FastCounting::CreateStore(const Dataset& dataset) const {
  // Strata are checked first, so a stratified data set does not reach the arena store, which is
  // told about missing calls but not about strata.
  if (dataset.stratified()) return StratifiedCountingStoreOf(dataset);
  return std::make_unique<ArenaCountingStore>(
      std::make_unique<ArenaStore>(dataset.p, dataset.ncase, dataset.nctrl, dataset.missingCalls));
}

// The spans in `held` are ranges of data-set indices here, because the scan covers every pair. The
// scan is a temporary, so the store object keeps it.
std::unique_ptr<CountingStore> FastCounting::CreateSubsetStore(const Dataset& dataset,
                                                               const std::vector<SnpSpan>& held) const {
  // A stratified store holds every SNP.
  if (dataset.stratified()) return StratifiedCountingStoreOf(dataset);
  return std::make_unique<SubsetCountingStore>(
      std::make_unique<SubsetStore>(dataset.p, held, dataset.ncase, dataset.nctrl), EveryPairScan(dataset.p));
}

// Here `held` gives positions in the scan, not data-set indices; SnpsAtPositions translates them,
// and the store receives the SNPs in scan order. `scan` is only borrowed and must outlive the
// result.
std::unique_ptr<CountingStore> FastCounting::CreateScanStore(const Dataset& dataset, const PairScan& scan,
                                                             const std::vector<SnpSpan>& held) const {
  if (dataset.stratified()) {
    return std::make_unique<ScanStratifiedCountingStore>(
        std::make_unique<ScanStratifiedStore>(SnpsAtPositions(scan, held), dataset.p, dataset.ncase, dataset.nctrl,
                                              dataset.sampleStrata, dataset.tableStrata()),
        scan);
  }
  return std::make_unique<SubsetCountingStore>(
      std::make_unique<SubsetStore>(SubsetStore::InOrder{SnpsAtPositions(scan, held)}, dataset.p, dataset.ncase,
                                    dataset.nctrl),
      scan);
}

// The base version refuses; an engine that can screen a chosen scan overrides it, as FastCounting
// does.
std::unique_ptr<CountingStore> CountingEngine::CreateScanStore(const Dataset&, const PairScan&,
                                                               const std::vector<SnpSpan>&) const {
  throw InternalError("this counting engine screens every pair only");
}

}  // namespace pairscreen
