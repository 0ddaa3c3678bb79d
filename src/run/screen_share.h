#pragma once
// Which of the plan's tiles this process screens and what becomes of them: all of them
// (a whole run), a shard's share written to a shard file for a later merge, or a rank's
// share gathered to rank 0, which commits every tile. Any of these may keep a checkpoint
// of its finished tiles and skip them when started again. A share that is not the whole
// plan loads only the SNPs its tiles touch (for a SNP-major format).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exec/screened_tile.h"
#include "formats/dataset.h"
#include "report/run_outcome.h"
#include "report/console_log.h"
#include "run/shard_file.h"
#include "screen/screen_plan.h"

namespace pairscreen {

class CheckpointFile;
class CountingEngine;
class CountingStore;
class GenotypeStore;
class OrderedSink;
class PairScreener;
class ProgressMeter;
class RankGroup;
class RunLog;
class TopCollector;
struct RunSetup;

struct ShareRequest {
  enum class Kind { kWhole, kShard, kRanks };
  Kind kind = Kind::kWhole;
  int part = 0;   // the shard (K - 1) or the rank
  int parts = 1;  // shards or ranks
  std::string checkpoint;  // empty: none
  // The reader's options that shape the data set (format, phenotype column), for the
  // fingerprint.
  std::string formatSettings;
};

class ScreenShare {
 public:
  // `ranks` for a share of ranks.
  explicit ScreenShare(ShareRequest request, RankGroup* ranks = nullptr);
  ~ScreenShare();

  // The log the run writes to: the console for a whole run and rank 0, nothing on other
  // ranks, the console's reading lines (and a record of them) for a shard.
  RunLog& Log(RunLog& console);
  // Whether this process writes the run's results.
  bool writesResults() const;

  // After the data set's shape is read: the store this share screens from, with the
  // checkpoint opened (refused when it belongs to another run).
  std::unique_ptr<CountingStore> CreateStore(const CountingEngine& counting, const Dataset& dataset,
                                             const RunSetup& setup);
  // Screens this share's tiles not in the checkpoint. Tiles this process commits go to
  // the sink; restored and gathered tiles' top-list candidates go to `top`.
  void Screen(const ScreenPlan& plan, const PairScreener& screener, const GenotypeStore& store, OrderedSink& sink,
              TopCollector* top, int threads, ProgressMeter* progress);
  // The committed records' tables, in record order (pair order).
  std::vector<std::array<std::int32_t, kPairTableSize>> TakeRecordTables();

  const ShareRequest& request() const { return request_; }
  const std::string& fingerprint() const { return fingerprint_; }
  // A shard's tiles in plan order and its recorded reading lines.
  const std::vector<ScreenedTile>& tiles() const { return kept_; }
  const std::vector<ConsoleLine>& readingLines() const { return readingLines_.lines(); }
  std::int64_t tilesScreened() const { return screened_; }
  std::int64_t tilesRestored() const { return restored_; }
  // Whether this process draws the progress line (rank 0 alone of several ranks).
  bool showsProgress() const { return request_.kind != ShareRequest::Kind::kRanks || request_.part == 0; }

 private:
  void Commit(ScreenedTile&& tile, OrderedSink& sink);
  void GatherToFirstRank(OrderedSink& sink, TopCollector* top, bool failed);

  ShareRequest request_;
  RankGroup* ranks_;
  KeptLines readingLines_;
  std::unique_ptr<TeeLines> tee_;
  std::unique_ptr<RunLog> ownLog_;
  std::string fingerprint_;
  std::vector<std::int64_t> tiles_;  // this share's, in plan order
  std::unique_ptr<CheckpointFile> checkpoint_;
  bool keepTables_ = false;
  std::vector<ScreenedTile> kept_;  // a shard's tiles, or a rank's before the gather
  struct TablesOfPair {
    std::int32_t a, b;
    std::array<std::int32_t, kPairTableSize> table;
  };
  std::vector<TablesOfPair> tables_;
  std::int64_t screened_ = 0;
  std::int64_t restored_ = 0;
};

}  // namespace pairscreen

namespace pairscreen {

// The share a program's options ask for: a shard (shard > 0), the ranks of the process
// group when there are several, or the whole plan with a checkpoint; none (nullptr) for a
// plain run.
std::unique_ptr<ScreenShare> MakeScreenShare(int shard, int shards, const std::string& checkpoint,
                                             const std::string& formatSettings);

// What the run log of a merge tells of the shards' run.
struct ShardDescription {
  std::string prefix;
  std::string commandLine;
  std::string kernel;
  int threads = 1;
  std::array<double, 5> phaseSeconds{};
  std::vector<std::string> leadingLogLines;
  ShardFollowUp followUp;
};

// Writes a shard's file (PREFIX.shard-K-of-N) after its run; returns the console line
// that says what it holds.
std::string WriteShardOfRun(const ScreenShare& share, const RunOutcome& outcome, const RunSetup& setup,
                            const ShardDescription& description);

}  // namespace pairscreen
