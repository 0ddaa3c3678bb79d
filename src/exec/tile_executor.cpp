/*
 * Cuts the work's list of tiles into runs of neighbours, screens each run on one thread into a
 * batch of its own, and hands the batch to the consumer in one call. Threads therefore meet only
 * at the run counter, the progress meter and the consumer. The sink consumer passes batches on at
 * once, while the keeping one stores them under a mutex, in whatever order they arrive, and sorts
 * them by plan index when they are taken out.
 */
#include "exec/tile_executor.h"

#include <algorithm>

#include "store/genotype_store.h"
#include "threads/parallel_for.h"
#include "threads/progress_meter.h"

namespace pairscreen {

namespace {

// Tiles a thread takes at once: enough that a run of empty tiles costs one hand-out and
// one delivery, few enough that every thread gets many runs and the last ones (the short
// bands at the end of the plan) finish together.
std::int64_t TilesPerRun(std::int64_t tiles, int threads) {
  constexpr std::int64_t kRunsPerThread = 64;
  constexpr std::int64_t kLongestRun = 64;
  // With 8 threads, 10,000 tiles give 10,000 / 512 = 19 a run, 1,000,000 give 1953, cut to 64, and
  // 100 give 0, raised to 1.
  return std::clamp<std::int64_t>(tiles / (std::max(threads, 1) * kRunsPerThread), 1, kLongestRun);
}

}  // namespace

void ThreadExecutor::Run(const TileWork& work, TileConsumer& consumer) {
  const auto count = static_cast<std::int64_t>(work.tiles.size());
  const std::int64_t perRun = TilesPerRun(count, work.threads);
  // Rounds up so that a short last run is not lost: 1000 tiles in runs of 3 make 334 runs, the
  // last of one tile.
  ParallelFor(work.threads, (count + perRun - 1) / perRun, [&](std::int64_t run) {
    const std::int64_t first = run * perRun;
    const std::int64_t end = std::min(count, first + perRun);
    std::vector<ScreenedTile> batch(static_cast<std::size_t>(end - first));
    std::int64_t pairs = 0;
    for (std::int64_t i = first; i < end; ++i) {
      ScreenedTile& tile = batch[static_cast<std::size_t>(i - first)];
      // The list may be a subset of the plan, so position i is not the tile's index.
      tile.index = work.tiles[static_cast<std::size_t>(i)];
      const Tile extent = work.plan.TileAt(tile.index);
      work.screener.Screen(extent, tile.result);
      if (work.tables != nullptr) {
        const std::vector<PairRecord>& records = tile.result.records;
        // A stratified store's record has one table per stratum, in a row.
        const std::size_t strata = static_cast<std::size_t>(work.tables->tableStrata());
        tile.result.recordTables.resize(records.size() * strata);
        for (std::size_t r = 0; r < records.size(); ++r) {
          work.tables->CountPairTable(records[r].snpA, records[r].snpB, tile.result.recordTables[r * strata].data());
        }
      }
      pairs += ScreenPlan::PairsIn(extent);
    }
    if (work.progress != nullptr) work.progress->Advance(pairs);
    // The batch dies with this run, so the consumer must move out what it keeps before it returns.
    consumer.TakeBatch(batch);
  });
}

void SinkConsumer::TakeBatch(std::span<ScreenedTile> tiles) {
  std::vector<std::int64_t> indices(tiles.size());
  std::vector<TileResult> results(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    indices[i] = tiles[i].index;
    results[i] = std::move(tiles[i].result);
  }
  sink_.Deliver(indices, results);
}

void KeptTiles::Take(ScreenedTile&& tile) {
  std::lock_guard<std::mutex> lock(mutex_);
  tiles_.push_back(std::move(tile));
}

void KeptTiles::TakeBatch(std::span<ScreenedTile> tiles) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (ScreenedTile& tile : tiles) tiles_.push_back(std::move(tile));
}

// Takes no lock, so call it only when no thread delivers any more.
std::vector<ScreenedTile> KeptTiles::TakeInPlanOrder() {
  std::vector<ScreenedTile> tiles = std::move(tiles_);
  tiles_.clear();
  std::sort(tiles.begin(), tiles.end(), [](const ScreenedTile& x, const ScreenedTile& y) { return x.index < y.index; });
  return tiles;
}

std::vector<std::int64_t> FirstTiles(std::int64_t count) {
  std::vector<std::int64_t> tiles(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) tiles[static_cast<std::size_t>(i)] = i;
  return tiles;
}

}  // namespace pairscreen
