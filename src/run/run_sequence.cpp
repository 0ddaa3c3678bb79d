#include "run/run_sequence.h"

#include <algorithm>
#include <cmath>

#include "core/run_clock.h"
#include "core/run_log.h"
#include "exec/checkpoint_executor.h"
#include "exec/checkpoint_file.h"
#include "exec/rank_gather.h"
#include "exec/tile_executor.h"
#include "exec/tile_partition.h"
#include "report/console_log.h"
#include "report/result_files.h"
#include "run/page_top.h"
#include "run/run_fingerprint.h"
#include "run/write_phase.h"
#include "screen/beyond_records_screener.h"
#include "screen/ordered_sink.h"
#include "screen/screen_plan.h"
#include "screen/top_collector.h"
#include "store/bit_count.h"
#include "threads/parallel_for.h"
#include "threads/progress_meter.h"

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

// The rule with the interaction's default level set for the whole run's tested pairs (a
// shard's or rank's too).
RecordRule ResolvedRule(const RecordRule& rule, double pairsToTest) {
  return rule.needsResolving() ? rule.ResolvedForPairs(pairsToTest) : rule;
}

// The console log the role writes to.
class RoleLog {
 public:
  explicit RoleLog(const RunSetup& setup) {
    switch (setup.role.log) {
      case RunRole::Log::kConsole: log_ = setup.log; break;
      case RunRole::Log::kSilent: own_ = std::make_unique<SilentRunLog>(); break;
      case RunRole::Log::kReading:
        tee_ = std::make_unique<TeeLines>(*setup.consoleLines, kept_);
        own_ = std::make_unique<ConsoleRunLog>(*tee_, ConsoleRunLog::Lines::kReading);
        break;
    }
    if (own_) log_ = own_.get();
  }
  RunLog& log() { return *log_; }
  std::vector<ConsoleLine> TakeKept() { return kept_.TakeLines(); }

 private:
  KeptLines kept_;
  std::unique_ptr<TeeLines> tee_;
  std::unique_ptr<RunLog> own_;
  RunLog* log_ = nullptr;
};

// The tiles the role screens, in plan order.
std::vector<std::int64_t> TilesOfRole(const RunRole& role, const ScreenPlan& plan, std::int64_t tileLimit) {
  if (role.parts > 1) return PartitionPlan(plan, role.parts)[role.part];
  return FirstTiles(tileLimit >= 0 ? std::min(tileLimit, plan.tileCount()) : plan.tileCount());
}

// A role that screens part of the plan loads only the SNPs its tiles touch, unless the run
// needs every SNP's planes: a sample of tested pairs hashes data-set indices, which only
// a whole store keeps, and the follow-up after the screen reads any recorded pair.
// A scan of sets holds the planes of its SNPs only, in its order, whatever the role.
std::unique_ptr<CountingStore> CreateStoreOfRole(const RunSetup& setup, const Dataset& dataset, const PairScan& scan,
                                                 const ScreenPlan& plan, const std::vector<std::int64_t>& tiles) {
  const bool whole = setup.role.parts == 1 || setup.samplePairs > 0 || setup.keptStore != nullptr;
  if (!scan.everySnp()) {
    const std::vector<SnpSpan> held = whole ? std::vector<SnpSpan>{{0, plan.p()}} : SnpsTouched(plan, tiles);
    return setup.counting->CreateScanStore(dataset, scan, held);
  }
  if (whole || !dataset.missingCalls) return setup.counting->CreateStore(dataset);
  return setup.counting->CreateSubsetStore(dataset, SnpsTouched(plan, tiles));
}

// Pairs the screen may test: those of the scan whose SNPs pass the gate.
double PairsToTest(const RunSetup& setup, const ResolvedScan& scan, const std::vector<double>& marginal) {
  return setup.scope.plain() ? GatedPairs(marginal, setup.rule) : ScanGatedPairs(scan, marginal, setup.rule);
}

// The checkpoint of the role, if it keeps one; refused when it belongs to another run.
std::unique_ptr<CheckpointFile> OpenCheckpoint(const RunRole& role, const std::string& fingerprint) {
  if (role.checkpoint.empty()) return nullptr;
  const std::string share = "share " + role.shareName + " " + std::to_string(role.part + 1) + " of " +
                            std::to_string(role.parts) + "\n";
  return std::make_unique<CheckpointFile>(role.checkpoint, fingerprint + share);
}

// Screens the work's tiles with the executors the role asks for; returns the tiles
// restored from a checkpoint.
std::int64_t ScreenTilesOfRole(const RunRole& role, CheckpointFile* checkpoint, const TileWork& work,
                               TileConsumer& consumer) {
  ThreadExecutor threads;
  std::unique_ptr<CheckpointExecutor> resumed;
  TileExecutor* executor = &threads;
  if (checkpoint != nullptr) {
    resumed = std::make_unique<CheckpointExecutor>(threads, *checkpoint);
    executor = resumed.get();
  }
  std::unique_ptr<RankGatherExecutor> gathered;
  if (role.ranks != nullptr) {
    gathered = std::make_unique<RankGatherExecutor>(*executor, *role.ranks);
    executor = gathered.get();
  }
  executor->Run(work, consumer);
  return resumed ? resumed->tilesRestored() : 0;
}

// The screener of the run. A stratified screener records by p-value alone and keeps no
// follow-ups of its own: with a follow-up threshold it records at the looser level, and
// the records the run's rule does not want become the follow-ups.
std::unique_ptr<PairScreener> CreateScreenerOfRun(CountingStore& counted, const ScreenInputs& inputs,
                                                  bool stratified) {
  if (!stratified || std::isnan(inputs.followUpP) || !inputs.rule.usesPValues()) return counted.CreateScreener(inputs);
  ScreenInputs looser = inputs;
  looser.rule = LooserRule(inputs.rule, inputs.followUpP);
  return std::make_unique<BeyondRecordsScreener>(counted.CreateScreener(looser), inputs.rule, counted.store());
}

}  // namespace

RunOutcome RunScreen(const RunSetup& setup) {
  const RunRole& role = setup.role;
  RoleLog roleLog(setup);
  RunLog& log = roleLog.log();
  const bool writeSpecifiedFiles = setup.writeSpecifiedFiles && role.writesResults;
  RunOutcome outcome;
  // Every thread of the run is started here, before anything is read or written, and
  // reused by every phase.
  WorkerPool pool(setup.threads);
  PoolScope poolScope(pool);
  ResultFiles ownResults;
  ResultFiles& results = setup.results != nullptr ? *setup.results : ownResults;
  BuildPopCountTable();
  log.StartLoading();

  std::unique_ptr<CountingStore> counted;
  {
    PhaseScope scope(setup.observer, Phase::kShape);
    outcome.dataset = setup.reader->ReadShape(log);
    if (setup.checkShape) setup.checkShape(outcome.dataset);
  }
  const Dataset& dataset = outcome.dataset;
  const ResolvedScan scan = ResolvePairScope(setup.scope, dataset);
  const ScreenPlan plan(scan.scan, dataset.p);
  if (!setup.scope.plain()) {
    outcome.scan = scan.scan;
    outcome.scanPairs = ScanPairs(scan, dataset.p);
  }
  const std::vector<std::int64_t> tiles = TilesOfRole(role, plan, setup.tileLimit);
  std::unique_ptr<CheckpointFile> checkpoint;
  {
    PhaseScope scope(setup.observer, Phase::kLoad);
    if (role.keepsTiles || !role.checkpoint.empty()) {
      outcome.share.fingerprint = RunFingerprint(dataset, setup, role.formatSettings, role.parts, scan.scan);
      checkpoint = OpenCheckpoint(role, outcome.share.fingerprint);
    }
    counted = CreateStoreOfRole(setup, dataset, scan.scan, plan, tiles);
    setup.reader->Load(counted->store(), log);
    counted->FinishLoad();
    for (std::string& notice : setup.reader->LoadNotices()) outcome.dataset.leftOutNotices.push_back(std::move(notice));
  }
  // Every input error and checkpoint refusal comes before this point: when another rank
  // met one, this rank stops too rather than screen for a gather that would never come.
  if (role.ranks != nullptr && role.ranks->AgreeOnSetup(false) >= 0) {
    throw OtherRankFailed("another rank failed at setup; the run is stopped");
  }
  GenotypeStore& store = counted->store();
  {
    PhaseScope scope(setup.observer, Phase::kMarginal);
    outcome.snps = counted->MarginalTest(dataset, setup.threads);
    if (writeSpecifiedFiles) results.WriteMarginal(outcome.snps.marginal);
  }

  // A shard's records stay in its kept tiles: its list stays empty and holds no memory.
  outcome.records = std::make_unique<AssociationList>(role.keepsTiles ? 0 : AssociationList::kInitialCapacity);
  outcome.interaction = setup.rule.testsInteraction();
  {
    PhaseScope scope(setup.observer, Phase::kScreen);
    const RunClockReading start = ReadRunClock();
    log.Thresholds(setup.rule);
    if (plan.p() > 1) {
      // A stratified screen's gate compares each SNP's 2-df statistic of its p-value.
      const std::vector<double>& gate = outcome.snps.gateValues();
      const double tested = PairsToTest(setup, scan, gate);
      const std::size_t topPairs = CollectedTopPairs(setup.topPairs, setup.samplePairs, tested);
      const std::size_t topInteraction =
          CollectedTopInteractionPairs(setup.rule, setup.topInteraction, setup.samplePairs, tested);
      std::unique_ptr<TopCollector> top;
      if (topPairs > 0 || topInteraction > 0) top = std::make_unique<TopCollector>(topPairs, false, topInteraction);
      ScreenInputs inputs{dataset.p,     dataset.n, dataset.ncase, dataset.nctrl, outcome.snps.genotypeCounts.data(),
                          gate.data(), ResolvedRule(setup.rule, tested), top.get()};
      inputs.followUpP = setup.followUpP;
      if (scan.scan.gapBp > 0) {
        inputs.gapBp = scan.scan.gapBp;
        inputs.chromosome = scan.places.chromosome.data();
        inputs.position = scan.places.position.data();
      }
      if (setup.samplePairs > 0) {
        inputs.sampleBelow = SampleThreshold(setup.samplePairs, tested);
        outcome.sampleFraction = SampledFraction(setup.samplePairs, tested);
      }
      const std::unique_ptr<PairScreener> screener = CreateScreenerOfRun(*counted, inputs, dataset.stratified());
      OrderedSink sink(plan, *outcome.records, log);
      std::unique_ptr<ProgressMeter> progress;
      if (setup.progress && role.showsProgress) {
        progress = std::make_unique<ProgressMeter>(
            setup.scope.plain() ? static_cast<std::int64_t>(dataset.p) * (dataset.p - 1) / 2 : plan.pairs());
      }
      TileWork work{plan, *screener, tiles, setup.threads, setup.keepRecordTables ? &store : nullptr,
                    progress.get(), top.get()};
      KeptTiles kept;
      SinkConsumer committed(sink);
      TileConsumer& consumer = role.keepsTiles ? static_cast<TileConsumer&>(kept) : committed;
      outcome.share.tilesRestored = ScreenTilesOfRole(role, checkpoint.get(), work, consumer);
      outcome.share.tilesOfPart = static_cast<std::int64_t>(tiles.size());
      if (progress) progress->Finish();
      if (role.keepsTiles) outcome.share.tiles = kept.TakeInPlanOrder();
      outcome.pairsTested = sink.pairsTested();
      outcome.sampledLogPFull = sink.TakeSampledLogPFull();
      outcome.sampledLogPInteraction = sink.TakeSampledLogPInteraction();
      outcome.followUps = sink.TakeFollowUps();
      outcome.recordTables = sink.TakeRecordTables();
      if (top && topPairs > 0) outcome.top = top->Sorted();
      if (top && top->interaction() != nullptr) outcome.topInteraction = top->interaction()->Sorted();
    }
    outcome.screeningSeconds = SecondsBetween(start, ReadRunClock());
  }

  {
    PhaseScope scope(setup.observer, Phase::kWrite);
    WriteScreenEnd(outcome, writeSpecifiedFiles, log, results);
    // All three complete and flushed, the console log written: they replace the previous
    // results together, now or, when the caller writes more files, with those.
    if (setup.results == nullptr) results.Commit();
  }
  outcome.share.readingLines = roleLog.TakeKept();
  if (setup.keptStore != nullptr) {
    *setup.keptStore = counted->TakeStore();
  } else {
    store.Release();
  }
  return outcome;
}

}  // namespace pairscreen
