#include "exec/checkpoint_executor.h"

#include <vector>

#include "threads/progress_meter.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

// Appends each screened tile to the checkpoint, then hands it on.
class AppendingConsumer final : public TileConsumer {
 public:
  AppendingConsumer(CheckpointFile& file, TileConsumer& next) : file_(file), next_(next) {}
  void Take(ScreenedTile&& tile) override {
    file_.Add(tile);
    next_.Take(std::move(tile));
  }

 private:
  CheckpointFile& file_;
  TileConsumer& next_;
};

}  // namespace

void CheckpointExecutor::Run(const TileWork& work, TileConsumer& consumer) {
  const std::int64_t tileCount = work.plan.tileCount();
  std::vector<char> mine(static_cast<std::size_t>(tileCount), 0);
  std::vector<char> done(static_cast<std::size_t>(tileCount), 0);
  for (const std::int64_t index : work.tiles) mine[index] = 1;
  restored_ = 0;
  // A tile of another share or one restored twice (a file appended to by two runs) is
  // passed over.
  for (ScreenedTile& tile : file_.TakeRestored()) {
    if (tile.index < 0 || tile.index >= tileCount || !mine[tile.index] || done[tile.index]) continue;
    done[tile.index] = 1;
    if (work.top != nullptr) work.top->Offer(tile.result.topCandidates);
    if (work.progress != nullptr) work.progress->Advance(ScreenPlan::PairsIn(work.plan.TileAt(tile.index)));
    ++restored_;
    consumer.Take(std::move(tile));
  }
  std::vector<std::int64_t> todo;
  for (const std::int64_t index : work.tiles) {
    if (!done[index]) todo.push_back(index);
  }
  TileWork rest = work;
  rest.tiles = todo;
  AppendingConsumer appending(file_, consumer);
  inner_.Run(rest, appending);
  file_.Flush();
}

}  // namespace pairscreen
