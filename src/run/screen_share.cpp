/*
 * Carries out one process's part of the pair screening: the whole plan, one shard of it, or one
 * rank's tiles. MakeScreenShare picks the kind, CreateStore chooses the tiles and opens the
 * checkpoint, and Screen then restores finished tiles and screens the rest in parallel, so
 * CreateStore has to come first. A whole run commits each tile to the sink as it finishes, ranks
 * send theirs to rank 0 which commits them all, and a shard keeps its tiles for WriteShardOfRun to
 * write to a file. A fingerprint of the inputs and settings ties checkpoints and shard files to
 * their run.
 */
#include "run/screen_share.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "core/run_error.h"
#include "exec/checkpoint_file.h"
#include "exec/parallel_for.h"
#include "exec/progress_meter.h"
#include "exec/rank_group.h"
#include "exec/tile_partition.h"
#include "report/console_log.h"
#include "run/counting_engines.h"
#include "run/run_sequence.h"
#include "screen/ordered_sink.h"
#include "screen/top_collector.h"
#include "run/shard_file.h"
#include "store/subset_store.h"

namespace pairscreen {
namespace {

// Hexadecimal floating point keeps every bit of the value, so two thresholds that differ only in
// the last place still give different fingerprints; 0.5 prints as "0x1p-1" with glibc.
std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// A token to compare, not a decimal number: the nanoseconds aren't padded, so 100 s and 5 ns give
// "100.5". A file that can't be examined gives "?", and the fingerprint is still made.
std::string ModificationTime(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return "?";
  return std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(info.st_mtim.tv_nsec));
}

const char* KindName(ShareRequest::Kind kind) {
  switch (kind) {
    case ShareRequest::Kind::kWhole: return "whole";
    case ShareRequest::Kind::kShard: return "shard";
    case ShareRequest::Kind::kRanks: return "ranks";
  }
  return "?";
}

}  // namespace

// Builds plain text with one line per group of settings. Any change to this text, even in its
// wording, makes it differ from the fingerprints already stored in checkpoints and shard files.
std::string RunFingerprint(const Dataset& dataset, const RunSetup& setup, const std::string& formatSettings,
                           int parts) {
  std::string text = "pairscreen run fingerprint 1\n";
  for (const InputFile& file : dataset.files) {
    text += "input " + file.name + " " + std::to_string(file.bytes) + " " + ModificationTime(file.name) + "\n";
  }
  text += "format " + formatSettings + "\n";
  text += "samples " + std::to_string(dataset.n) + " " + std::to_string(dataset.ncase) + " " +
          std::to_string(dataset.nctrl) + " snps " + std::to_string(dataset.p) + "\n";
  const RecordRule& rule = setup.rule;
  text += "rule " + Hex(rule.marginalGate) + " " + Hex(rule.partialThreshold) + " " + Hex(rule.fullThreshold) + " " +
          Hex(rule.pThreshold) + "\n";
  text += "top " + std::to_string(setup.topPairs) + " tables " + std::to_string(setup.keepRecordTables ? 1 : 0) +
          " specified " + std::to_string(setup.writeSpecifiedFiles ? 1 : 0) + " sample " + Hex(setup.samplePairs) +
          " follow-up " + Hex(setup.followUpP) + "\n";
  // The tile sizes and count are included because tiles are identified by their index alone, and
  // an index means the same pairs only under the same plan.
  const ScreenPlan plan(dataset.p);
  text += "plan " + std::to_string(ScreenPlan::kBandRows) + "x" + std::to_string(ScreenPlan::kTileColumns) + " " +
          std::to_string(plan.tileCount()) + " parts " + std::to_string(parts) + "\n";
  return text;
}

ScreenShare::ScreenShare(ShareRequest request, RankGroup* ranks) : request_(std::move(request)), ranks_(ranks) {}

ScreenShare::~ScreenShare() = default;

// A shard gets a log that records the calls, for its shard file; ranks other than the first get a
// silent one, so a run's lines appear once. The log is made on the first call and reused, so a
// later call's `console` has no effect for a shard.
RunLog& ScreenShare::Log(RunLog& console) {
  if (request_.kind == ShareRequest::Kind::kShard) {
    if (recording_ == nullptr) {
      auto recording = std::make_unique<RecordingRunLog>(console);
      recording_ = recording.get();
      ownLog_ = std::move(recording);
    }
    return *ownLog_;
  }
  if (!writesResults()) {
    if (!ownLog_) ownLog_ = std::make_unique<SilentRunLog>();
    return *ownLog_;
  }
  return console;
}

// True for a whole run and for rank 0 only: a shard leaves the results to a later merge, and the
// other ranks hand their tiles to rank 0.
bool ScreenShare::writesResults() const {
  switch (request_.kind) {
    case ShareRequest::Kind::kWhole: return true;
    case ShareRequest::Kind::kShard: return false;
    case ShareRequest::Kind::kRanks: return request_.part == 0;
  }
  return false;
}

// Empty unless this is a shard and Log was called on it.
std::vector<LogCall> ScreenShare::logCalls() const {
  return recording_ != nullptr ? recording_->calls() : std::vector<LogCall>();
}

// Also sets the state that Screen reads: the tiles, the checkpoint and whether record tables are
// kept.
std::unique_ptr<GenotypeStore> ScreenShare::CreateStore(const CountingEngine& counting, const Dataset& dataset,
                                                        const RunSetup& setup) {
  const ScreenPlan plan(dataset.p);
  fingerprint_ = RunFingerprint(dataset, setup, request_.formatSettings, request_.parts);
  keepTables_ = setup.keepRecordTables;
  if (request_.kind == ShareRequest::Kind::kWhole) {
    tiles_.resize(static_cast<std::size_t>(plan.tileCount()));
    for (std::int64_t i = 0; i < plan.tileCount(); ++i) tiles_[i] = i;
  } else {
    // Each process computes the full partition and takes its own entry, so the processes agree on
    // who screens what without exchanging anything.
    tiles_ = PartitionPlan(plan, request_.parts)[request_.part];
  }
  if (!request_.checkpoint.empty()) {
    const std::string share = std::string("share ") + KindName(request_.kind) + " " + std::to_string(request_.part + 1) +
                              " of " + std::to_string(request_.parts) + "\n";
    // The share is added for the checkpoint only, for example "share shard 2 of 8", so one shard
    // can't resume from another's tiles. The fingerprint_ itself stays free of it and is the same
    // for all shards of a run.
    checkpoint_ = std::make_unique<CheckpointFile>(request_.checkpoint, fingerprint_ + share);
  }
  // A sample of tested pairs hashes data-set indices, which only a whole store keeps; the
  // follow-up after the screen reads the genotypes of any recorded pair.
  const bool whole = request_.kind == ShareRequest::Kind::kWhole || request_.parts == 1 || setup.samplePairs > 0 ||
                     setup.keepStore;
  // The smaller store, holding just the SNPs this share's tiles touch, is used only when the data
  // set has missing calls and nothing needs the other SNPs.
  if (whole || !dataset.missingCalls) return counting.CreateStore(dataset);
  return std::make_unique<SubsetStore>(dataset.p, SnpsTouched(plan, tiles_), dataset.ncase, dataset.nctrl);
}

// Reads the record pairs before the result is moved into the sink; the other order would read from
// a moved-from result. Callers on several threads must hold Screen's mutex.
void ScreenShare::Commit(ScreenedTile&& tile, OrderedSink& sink) {
  for (std::size_t r = 0; r < tile.tables.size(); ++r) {
    tables_.push_back({tile.result.records[r].snpA, tile.result.records[r].snpB, tile.tables[r]});
  }
  sink.Deliver(tile.index, std::move(tile.result));
}

void ScreenShare::Screen(const ScreenPlan& plan, const PairScreener& screener, const GenotypeStore& store,
                         OrderedSink& sink, TopCollector* top, int threads, ProgressMeter* progress) {
  // Tiles from the checkpoint are taken in first, on this thread alone, and only what remains goes
  // to the workers.
  std::vector<ScreenedTile> restored;
  if (checkpoint_) restored = checkpoint_->TakeRestored();
  std::vector<char> done(static_cast<std::size_t>(plan.tileCount()), 0);
  std::vector<char> mine(static_cast<std::size_t>(plan.tileCount()), 0);
  for (const std::int64_t index : tiles_) mine[index] = 1;
  std::mutex mutex;  // over kept_, tables_ and the sink's tables
  const bool commitsHere = request_.kind == ShareRequest::Kind::kWhole;
  auto keep = [&](ScreenedTile&& tile) {
    std::lock_guard<std::mutex> lock(mutex);
    if (commitsHere) {
      Commit(std::move(tile), sink);
    } else {
      kept_.push_back(std::move(tile));
    }
  };
  for (ScreenedTile& tile : restored) {
    // Skips a restored tile whose index is outside the plan, belongs to another share or was
    // already taken, so no tile is counted twice.
    if (tile.index < 0 || tile.index >= plan.tileCount() || !mine[tile.index] || done[tile.index]) continue;
    done[tile.index] = 1;
    // Restored tiles don't pass through the screener, so their candidates for the top list have to
    // be offered here.
    if (top != nullptr) top->Offer(tile.result.topCandidates);
    if (progress != nullptr) progress->Advance(ScreenPlan::PairsIn(plan.TileAt(tile.index)));
    ++restored_;
    keep(std::move(tile));
  }
  std::vector<std::int64_t> todo;
  for (const std::int64_t index : tiles_) {
    if (!done[index]) todo.push_back(index);
  }
  try {
    ParallelFor(threads, static_cast<std::int64_t>(todo.size()), [&](std::int64_t i) {
      ScreenedTile tile;
      tile.index = todo[i];
      const Tile extent = plan.TileAt(tile.index);
      screener.Screen(extent, tile.result);
      if (keepTables_) {
        // One table for each record, in the same order; Commit pairs them up by position.
        tile.tables.resize(tile.result.records.size());
        for (std::size_t r = 0; r < tile.tables.size(); ++r) {
          store.CountPairTable(tile.result.records[r].snpA, tile.result.records[r].snpB, tile.tables[r].data());
        }
      }
      // The checkpoint must get the tile before `keep`, which moves its contents away.
      if (checkpoint_) checkpoint_->Add(tile);
      if (progress != nullptr) progress->Advance(ScreenPlan::PairsIn(extent));
      keep(std::move(tile));
    });
    screened_ = static_cast<std::int64_t>(todo.size());
    if (checkpoint_) checkpoint_->Flush();
  } catch (...) {
    // The other ranks wait for this one's tiles: tell them the run failed, then fail.
    if (request_.kind == ShareRequest::Kind::kRanks) {
      try {
        // Gathering is collective, so a failed rank still takes part, with its failure flag set.
        // An error from the gathering itself is swallowed, and the first error is the one
        // rethrown.
        GatherToFirstRank(sink, top, true);
      } catch (...) {
      }
    }
    throw;
  }
  if (request_.kind == ShareRequest::Kind::kRanks) GatherToFirstRank(sink, top, false);
  // Workers finish in any order; sorting gives a shard its tiles in plan order. For a whole run
  // and for ranks the list is empty by now.
  std::sort(kept_.begin(), kept_.end(), [](const ScreenedTile& x, const ScreenedTile& y) { return x.index < y.index; });
}

// Each message is a failure byte, a tile count and the encoded tiles. Every rank must call this
// exactly once per screening, or the others would wait for it.
void ScreenShare::GatherToFirstRank(OrderedSink& sink, TopCollector* top, bool failed) {
  ByteWriter out;
  out.Put<std::uint8_t>(failed ? 1 : 0);
  if (ranks_->rank() != 0 && !failed) {
    out.Put<std::uint64_t>(kept_.size());
    for (const ScreenedTile& tile : kept_) EncodeTile(out, tile);
  } else {
    // Rank 0 reports zero tiles because its own stay in memory and are joined below; sending them
    // too would commit them twice. A failed rank's tiles are of no use.
    out.Put<std::uint64_t>(0);
  }
  std::vector<std::string> all = ranks_->GatherToFirst(out.bytes());
  if (ranks_->rank() != 0) {
    kept_.clear();
    return;
  }
  std::vector<ScreenedTile> tiles = std::move(kept_);
  kept_.clear();
  for (std::size_t r = 0; r < all.size(); ++r) {
    ByteReader in(all[r]);
    if (in.Get<std::uint8_t>() != 0) throw RunError("rank " + std::to_string(r) + " failed; the run is stopped");
    const std::uint64_t count = in.Get<std::uint64_t>();
    for (std::uint64_t t = 0; t < count; ++t) {
      ScreenedTile tile = DecodeTile(in);
      // Only tiles received from other ranks are offered; rank 0's own aren't in the messages, so
      // their candidates aren't offered again.
      if (top != nullptr) top->Offer(tile.result.topCandidates);
      tiles.push_back(std::move(tile));
    }
    // Frees each message once decoded, so the encoded and decoded forms of all ranks' tiles aren't
    // held together.
    all[r] = std::string();
  }
  if (failed) return;
  std::sort(tiles.begin(), tiles.end(), [](const ScreenedTile& x, const ScreenedTile& y) { return x.index < y.index; });
  for (ScreenedTile& tile : tiles) Commit(std::move(tile), sink);
}

// Tables were added in the order tiles were committed, which varies with thread timing, so they
// are sorted by first and then second SNP. The call empties the list, and a second one returns
// nothing.
std::vector<std::array<std::int32_t, kPairTableSize>> ScreenShare::TakeRecordTables() {
  std::sort(tables_.begin(), tables_.end(),
            [](const TablesOfPair& x, const TablesOfPair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  std::vector<std::array<std::int32_t, kPairTableSize>> tables;
  tables.reserve(tables_.size());
  for (const TablesOfPair& entry : tables_) tables.push_back(entry.table);
  tables_ = std::vector<TablesOfPair>();
  return tables;
}

}  // namespace pairscreen

namespace pairscreen {
namespace {

// The command line as a whole run with the same options would have it.
std::string WithoutShardOption(const std::string& commandLine) {
  // Handles both spellings: "scan --shard 2/8 --top 5" and "scan --shard=2/8 --top 5" each give
  // "scan --top 5". With the first, the word after the option is dropped as its value.
  std::string out;
  std::size_t start = 0;
  bool skipNext = false;
  while (start <= commandLine.size()) {
    std::size_t end = commandLine.find(' ', start);
    if (end == std::string::npos) end = commandLine.size();
    const std::string word = commandLine.substr(start, end - start);
    if (skipNext) {
      skipNext = false;
    } else if (word == "--shard") {
      skipNext = true;
    } else if (word.rfind("--shard=", 0) != 0) {
      out += (out.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

// `shard` counts from 1, and 0 means no shard; a shard number takes precedence over a group of
// ranks. Null is returned for a plain whole run without a checkpoint, so callers must allow for
// it.
std::unique_ptr<ScreenShare> MakeScreenShare(int shard, int shards, const std::string& checkpoint,
                                             const std::string& formatSettings) {
  ShareRequest request;
  request.checkpoint = checkpoint;
  request.formatSettings = formatSettings;
  RankGroup& ranks = CurrentRankGroup();
  if (shard > 0) {
    request.kind = ShareRequest::Kind::kShard;
    request.part = shard - 1;
    request.parts = shards;
  } else if (ranks.size() > 1) {
    request.kind = ShareRequest::Kind::kRanks;
    request.part = ranks.rank();
    request.parts = ranks.size();
    // Each rank keeps its own checkpoint beside the one named.
    if (!checkpoint.empty()) {
      // Ranks are numbered from 1 in the name: rank 1 of 4 adds ".rank-2-of-4". Without the
      // suffix, all ranks would write to the same file.
      request.checkpoint += ".rank-" + std::to_string(ranks.rank() + 1) + "-of-" + std::to_string(ranks.size());
    }
  } else if (checkpoint.empty()) {
    return nullptr;
  }
  return std::make_unique<ScreenShare>(std::move(request), &ranks);
}

// To be called after Screen, which leaves the share's tiles complete and sorted. Returns the
// summary line for the caller to print.
std::string WriteShardOfRun(const ScreenShare& share, const RunOutcome& outcome, const RunSetup& setup,
                            const ShardDescription& description) {
  ShardContents c;
  // Back to the numbering from 1 that the user gave; the request counts parts from 0.
  c.shard = share.request().part + 1;
  c.shards = share.request().parts;
  c.fingerprint = share.fingerprint();
  // The shard option is taken out of the command line so that what is stored describes the run as
  // a whole, alike for all its shards.
  c.run = {WithoutShardOption(description.commandLine), description.kernel, description.threads,
           description.phaseSeconds, setup.rule, setup.writeSpecifiedFiles, setup.keepRecordTables, setup.topPairs,
           setup.samplePairs, description.leadingLogLines, description.followUp};
  c.dataset = outcome.dataset;
  c.log = share.logCalls();
  c.snps = outcome.snps;
  c.screeningSeconds = outcome.screeningSeconds;
  c.tiles = share.tiles();
  c.top = outcome.top;
  const std::string path = ShardFileName(description.prefix, c.shard, c.shards);
  WriteShardFile(path, c);
  std::int64_t records = 0, tested = 0;
  for (const ScreenedTile& tile : c.tiles) {
    records += static_cast<std::int64_t>(tile.result.records.size());
    tested += tile.result.pairsTested;
  }
  // The count of restored tiles is mentioned whenever a checkpoint was named, even if it is 0.
  const std::string restored =
      share.request().checkpoint.empty() ? "" : " (" + std::to_string(share.tilesRestored()) + " from the checkpoint)";
  return "shard " + std::to_string(c.shard) + " of " + std::to_string(c.shards) + ": " +
         std::to_string(c.tiles.size()) + " tiles" + restored + ", " + std::to_string(tested) + " pairs tested, " +
         std::to_string(records) +
         " records, " + std::to_string(c.screeningSeconds) + " seconds; written to " + path;
}

}  // namespace pairscreen
