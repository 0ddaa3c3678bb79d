#include "exec/tile_executor.h"

#include "exec/parallel_for.h"

namespace pairscreen {

void ScreenTiles(const ScreenPlan& plan, std::int64_t firstTile, std::int64_t endTile,
                 const PairScreener& screener, OrderedSink& sink, int threads) {
  // Tiles in plan order: the bands at the top of the triangle have the most tiles, those
  // at the bottom few and short ones, so the threads finish together.
  ParallelFor(threads, endTile - firstTile, [&](std::int64_t offset) {
    const std::int64_t index = firstTile + offset;
    TileResult result;
    screener.Screen(plan.TileAt(index), result);
    sink.Deliver(index, std::move(result));
  });
}

}  // namespace pairscreen
