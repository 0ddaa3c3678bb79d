#pragma once
// Who screens which tile: tiles of the plan handed out in plan order to a number of
// threads (one thread: a plain loop, in order), each result delivered to the sink.

#include <cstdint>

#include "screen/ordered_sink.h"
#include "screen/pair_screener.h"
#include "screen/screen_plan.h"

namespace pairscreen {

class ProgressMeter;

// Screens tiles [firstTile, endTile) of the plan; tells the meter, if any, of each tile.
void ScreenTiles(const ScreenPlan& plan, std::int64_t firstTile, std::int64_t endTile,
                 const PairScreener& screener, OrderedSink& sink, int threads,
                 ProgressMeter* progress = nullptr);

}  // namespace pairscreen
