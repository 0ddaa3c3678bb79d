#pragma once
// A checkpoint around another executor: the work's tiles the checkpoint holds go to the
// consumer as they were restored; the others are screened by the inner executor, each
// appended to the checkpoint before it goes on.

#include <cstdint>

#include "exec/checkpoint_file.h"
#include "exec/tile_executor.h"

namespace pairscreen {

class CheckpointExecutor final : public TileExecutor {
 public:
  CheckpointExecutor(TileExecutor& inner, CheckpointFile& file) : inner_(inner), file_(file) {}
  void Run(const TileWork& work, TileConsumer& consumer) override;
  // Tiles taken from the checkpoint by the last Run.
  std::int64_t tilesRestored() const { return restored_; }

 private:
  TileExecutor& inner_;
  CheckpointFile& file_;
  std::int64_t restored_ = 0;
};

}  // namespace pairscreen
