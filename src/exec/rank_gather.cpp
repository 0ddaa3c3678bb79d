/*
 * Screens this rank's tiles into memory, then sends them encoded to rank 0, which merges them and
 * feeds its consumer in plan order; on other ranks the consumer gets nothing. The gather is
 * collective, so a rank whose screening threw still joins it, with a failure flag and no tiles.
 */
#include "exec/rank_gather.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/run_error.h"
#include "screen/top_collector.h"

namespace pairscreen {

void RankGatherExecutor::Run(const TileWork& work, TileConsumer& consumer) {
  KeptTiles own;
  try {
    inner_.Run(work, own);
  } catch (...) {
    // The other ranks wait for this one's tiles: tell them the run failed, then fail.
    try {
      // On rank 0 this throws as well, since its own message carries the flag; swallowing that
      // lets the original error go on.
      Gather({}, true, nullptr);
    } catch (...) {
    }
    throw;
  }
  std::vector<ScreenedTile> tiles = Gather(own.TakeInPlanOrder(), false, work.top);
  if (ranks_.rank() != 0) return;
  std::sort(tiles.begin(), tiles.end(), [](const ScreenedTile& x, const ScreenedTile& y) { return x.index < y.index; });
  for (ScreenedTile& tile : tiles) consumer.Take(std::move(tile));
}

std::vector<ScreenedTile> RankGatherExecutor::Gather(std::vector<ScreenedTile> own, bool failed, TopCollector* top) {
  ByteWriter out;
  out.Put<std::uint8_t>(failed ? 1 : 0);
  if (ranks_.rank() != 0 && !failed) {
    out.Put<std::uint64_t>(own.size());
    for (const ScreenedTile& tile : own) EncodeTile(out, tile);
  } else {
    // Rank 0 keeps its tiles in `own`, so its message counts 0 and the loop below offers only
    // other ranks' candidates.
    out.Put<std::uint64_t>(0);
  }
  std::vector<std::string> all = ranks_.GatherToFirst(out.bytes());
  if (ranks_.rank() != 0) return {};
  ranks_.NoteGatherComplete();
  std::vector<ScreenedTile> tiles = std::move(own);
  for (std::size_t r = 0; r < all.size(); ++r) {
    ByteReader in(all[r]);
    if (in.Get<std::uint8_t>() != 0) throw OtherRankFailed("rank " + std::to_string(r) + " failed; the run is stopped");
    const std::uint64_t count = in.Get<std::uint64_t>();
    for (std::uint64_t t = 0; t < count; ++t) {
      ScreenedTile tile = DecodeTile(in);
      if (top != nullptr) top->Offer(tile.result.topCandidates);
      tiles.push_back(std::move(tile));
    }
    all[r] = std::string();
  }
  return tiles;
}

}  // namespace pairscreen
