#include "exec/tile_executor.h"

#include "threads/parallel_for.h"
#include "threads/progress_meter.h"

namespace pairscreen {

void ScreenTiles(const ScreenPlan& plan, std::int64_t firstTile, std::int64_t endTile,
                 const PairScreener& screener, OrderedSink& sink, int threads,
                 ProgressMeter* progress) {
  // Tiles in plan order: the bands at the top of the triangle have the most tiles, those
  // at the bottom few and short ones, so the threads finish together.
  ParallelFor(threads, endTile - firstTile, [&](std::int64_t offset) {
    const std::int64_t index = firstTile + offset;
    const Tile tile = plan.TileAt(index);
    TileResult result;
    screener.Screen(tile, result);
    sink.Deliver(index, std::move(result));
    if (progress != nullptr) progress->Advance(ScreenPlan::PairsIn(tile));
  });
}

}  // namespace pairscreen
