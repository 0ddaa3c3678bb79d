#include "exec/tile_executor.h"

#include <algorithm>

#include "store/genotype_store.h"
#include "threads/parallel_for.h"
#include "threads/progress_meter.h"

namespace pairscreen {

void ThreadExecutor::Run(const TileWork& work, TileConsumer& consumer) {
  ParallelFor(work.threads, static_cast<std::int64_t>(work.tiles.size()), [&](std::int64_t i) {
    ScreenedTile tile;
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
    if (work.progress != nullptr) work.progress->Advance(ScreenPlan::PairsIn(extent));
    consumer.Take(std::move(tile));
  });
}

void KeptTiles::Take(ScreenedTile&& tile) {
  std::lock_guard<std::mutex> lock(mutex_);
  tiles_.push_back(std::move(tile));
}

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
