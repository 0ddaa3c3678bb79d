#include "run/run_sequence.h"

#include <algorithm>
#include <cstdio>

#include "core/run_clock.h"
#include "core/run_log.h"
#include "exec/parallel_for.h"
#include "exec/progress_meter.h"
#include "exec/tile_executor.h"
#include "report/result_files.h"
#include "run/page_top.h"
#include "run/screen_share.h"
#include "screen/ordered_sink.h"
#include "screen/screen_plan.h"
#include "screen/top_collector.h"
#include "store/bit_count.h"

namespace pairscreen {
namespace {

// Tells the observer, if any, when a phase starts and ends.
class PhaseScope {
 public:
  PhaseScope(PhaseObserver* observer, Phase phase) : observer_(observer), phase_(phase) {
    if (observer_ != nullptr) observer_->Started(phase_);
  }
  ~PhaseScope() {
    if (observer_ != nullptr) observer_->Finished(phase_);
  }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;

 private:
  PhaseObserver* observer_;
  Phase phase_;
};

}  // namespace

RunOutcome RunScreen(const RunSetup& setup) {
  ScreenShare* const share = setup.share;
  RunLog& log = share != nullptr ? share->Log(*setup.log) : *setup.log;
  const bool writeSpecifiedFiles = setup.writeSpecifiedFiles && (share == nullptr || share->writesResults());
  RunOutcome outcome;
  // Every thread of the run is started here, before anything is read or written, and
  // reused by every phase.
  WorkerPool pool(setup.threads);
  PoolScope poolScope(pool);
  ResultFiles results;
  BuildPopCountTable();
  log.StartLoading();

  std::unique_ptr<GenotypeStore> store;
  {
    PhaseScope scope(setup.observer, Phase::kShape);
    outcome.dataset = setup.reader->ReadShape(log);
  }
  const Dataset& dataset = outcome.dataset;
  {
    PhaseScope scope(setup.observer, Phase::kLoad);
    store = share != nullptr ? share->CreateStore(*setup.counting, dataset, setup) : setup.counting->CreateStore(dataset);
    setup.reader->Load(*store, log);
    setup.counting->FinishLoad(*store);
  }
  {
    PhaseScope scope(setup.observer, Phase::kMarginal);
    outcome.snps = RunMarginalTest(*store, dataset.n, dataset.ncase, setup.threads);
    if (writeSpecifiedFiles) results.WriteMarginal(outcome.snps.marginal);
  }

  outcome.records = std::make_unique<AssociationList>();
  {
    PhaseScope scope(setup.observer, Phase::kScreen);
    const RunClockReading start = ReadRunClock();
    log.Thresholds(setup.rule);
    if (dataset.p > 1) {
      const double tested = GatedPairs(outcome.snps.marginal, setup.rule);
      const std::size_t topPairs = CollectedTopPairs(setup.topPairs, setup.samplePairs, tested);
      std::unique_ptr<TopCollector> top;
      if (topPairs > 0) top = std::make_unique<TopCollector>(topPairs);
      ScreenInputs inputs{dataset.p,     dataset.n, dataset.ncase, dataset.nctrl, outcome.snps.genotypeCounts.data(),
                          outcome.snps.marginal.data(), setup.rule, top.get()};
      inputs.followUpP = setup.followUpP;
      if (setup.samplePairs > 0) {
        inputs.sampleBelow = SampleThreshold(setup.samplePairs, tested);
        outcome.sampleFraction = tested > setup.samplePairs ? setup.samplePairs / tested : 1.0;
      }
      const std::unique_ptr<PairScreener> screener = setup.counting->CreateScreener(*store, inputs);
      const ScreenPlan plan(dataset.p);
      OrderedSink sink(plan, *outcome.records, log);
      const std::int64_t tiles =
          setup.tileLimit >= 0 ? std::min(setup.tileLimit, plan.tileCount()) : plan.tileCount();
      std::unique_ptr<ProgressMeter> progress;
      if (setup.progress && (share == nullptr || share->showsProgress())) progress = std::make_unique<ProgressMeter>(static_cast<std::int64_t>(dataset.p) * (dataset.p - 1) / 2);
      if (share != nullptr) {
        share->Screen(plan, *screener, *store, sink, top.get(), setup.threads, progress.get());
      } else {
        ScreenTiles(plan, 0, tiles, *screener, sink, setup.threads, progress.get());
      }
      if (progress) progress->Finish();
      outcome.pairsTested = sink.pairsTested();
      outcome.sampledLogPFull = sink.TakeSampledLogPFull();
      outcome.followUps = sink.TakeFollowUps();
      if (top) outcome.top = top->Sorted();
    }
    outcome.screeningSeconds = SecondsBetween(start, ReadRunClock());
  }

  {
    PhaseScope scope(setup.observer, Phase::kWrite);
    log.AssociationCount(outcome.records->count());
    if (writeSpecifiedFiles) {
      results.WriteRecords(*outcome.records, outcome.snps.marginal.data());
      results.WriteSummary(dataset.n, dataset.p, outcome.screeningSeconds);
    }
    log.ScreenSeconds(outcome.screeningSeconds);
    log.Flush();
    // All three complete and flushed, the console log written: they replace the previous
    // results together, now or, when the caller writes more files, with those.
    if (setup.deferResultCommit) {
      outcome.pendingResults = std::make_unique<ResultFiles>(std::move(results));
    } else {
      results.Commit();
    }
    if (setup.keepRecordTables && share != nullptr) {
      outcome.recordTables = share->TakeRecordTables();
    } else if (setup.keepRecordTables) {
      outcome.recordTables.resize(static_cast<std::size_t>(outcome.records->count()));
      ParallelFor(setup.threads, outcome.records->count(), [&](std::int64_t r) {
        store->CountPairTable(outcome.records->snpA(static_cast<std::int32_t>(r)),
                              outcome.records->snpB(static_cast<std::int32_t>(r)), outcome.recordTables[r].data());
      });
    }
  }
  if (setup.keepStore) {
    outcome.store = std::move(store);
  } else {
    store->Release();
  }
  return outcome;
}

void ReportFailure(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message);
}

}  // namespace pairscreen
