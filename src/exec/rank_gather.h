#pragma once
// The ranks of a process group around another executor: each rank screens its tiles
// with the inner executor and keeps them; then every rank's tiles are gathered to rank 0,
// which hands all of them, in plan order, to the consumer. A rank that fails tells the
// others, so that rank 0 fails too instead of waiting.

#include "core/run_error.h"
#include "exec/rank_group.h"
#include "exec/tile_executor.h"

namespace pairscreen {

// What rank 0 throws when another rank failed: that rank has given its own error line.
class OtherRankFailed final : public RunError {
 public:
  using RunError::RunError;
};

class RankGatherExecutor final : public TileExecutor {
 public:
  RankGatherExecutor(TileExecutor& inner, RankGroup& ranks) : inner_(inner), ranks_(ranks) {}
  // On rank 0 throws OtherRankFailed when another rank failed.
  void Run(const TileWork& work, TileConsumer& consumer) override;

 private:
  // Sends this rank's tiles (none on rank 0, or when it failed) to rank 0; there, returns
  // every rank's tiles, rank 0's own first.
  std::vector<ScreenedTile> Gather(std::vector<ScreenedTile> own, bool failed, TopCollector* top);

  TileExecutor& inner_;
  RankGroup& ranks_;
};

}  // namespace pairscreen
