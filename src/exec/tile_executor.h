#pragma once
// Who screens which tile, behind one interface: an executor runs a list of the plan's
// tiles through a screener and hands each screened tile to a consumer. Threads screen
// (ThreadExecutor); a checkpoint restores and appends around another executor
// (checkpoint_executor.h); ranks gather to the first (rank_gather.h). The consumer is
// the run's ordered sink (SinkConsumer) or a shard's kept tiles (KeptTiles).

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "exec/screened_tile.h"
#include "screen/ordered_sink.h"
#include "screen/pair_screener.h"
#include "screen/screen_plan.h"

namespace pairscreen {

class GenotypeStore;
class ProgressMeter;
class TopCollector;

class TileConsumer {
 public:
  virtual ~TileConsumer() = default;
  // From any thread, tiles in any order.
  virtual void Take(ScreenedTile&& tile) = 0;
  // Several at once, from one thread; each in turn unless the consumer does better.
  virtual void TakeBatch(std::span<ScreenedTile> tiles) {
    for (ScreenedTile& tile : tiles) Take(std::move(tile));
  }
};

struct TileWork {
  const ScreenPlan& plan;
  const PairScreener& screener;
  // The tiles to screen, in plan order: the bands at the top of the triangle have the
  // most tiles, those at the bottom few and short ones, so the threads finish together.
  std::span<const std::int64_t> tiles;
  int threads = 1;
  // When set, each record's table is counted from this store with its tile.
  const GenotypeStore* tables = nullptr;
  // Told of every tile, screened or not.
  ProgressMeter* progress = nullptr;
  // Offered the top-list candidates of the tiles no screener of this process saw
  // (restored from a checkpoint, gathered from other ranks).
  TopCollector* top = nullptr;
};

class TileExecutor {
 public:
  virtual ~TileExecutor() = default;
  virtual void Run(const TileWork& work, TileConsumer& consumer) = 0;
};

// The work's tiles on its threads (one thread: a plain loop, in order), handed out and
// handed on in runs of consecutive tiles of the list, so that where tiles cost next to
// nothing (all gated) the threads do not queue for the counter and the consumer.
class ThreadExecutor final : public TileExecutor {
 public:
  void Run(const TileWork& work, TileConsumer& consumer) override;
};

// Delivers each tile to the ordered sink of the run.
class SinkConsumer final : public TileConsumer {
 public:
  explicit SinkConsumer(OrderedSink& sink) : sink_(sink) {}
  void Take(ScreenedTile&& tile) override { sink_.Deliver(tile.index, std::move(tile.result)); }
  void TakeBatch(std::span<ScreenedTile> tiles) override;

 private:
  OrderedSink& sink_;
};

// Keeps every tile, for a shard's file or a rank's gather.
class KeptTiles final : public TileConsumer {
 public:
  void Take(ScreenedTile&& tile) override;
  void TakeBatch(std::span<ScreenedTile> tiles) override;
  // The tiles kept, in plan order; the list is left empty.
  std::vector<ScreenedTile> TakeInPlanOrder();

 private:
  std::mutex mutex_;
  std::vector<ScreenedTile> tiles_;
};

// Every tile of the plan's first `count`, in plan order.
std::vector<std::int64_t> FirstTiles(std::int64_t count);

}  // namespace pairscreen
