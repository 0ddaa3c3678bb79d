// The executors composed as the run composes them: a checkpoint hands on the tiles it
// holds once and screens only the others, appending them; a rank gather delivers every
// rank's tiles on rank 0 in plan order and nothing elsewhere, and fails when a rank did.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "exec/checkpoint_executor.h"
#include "exec/rank_gather.h"
#include "exec/tile_executor.h"
#include "test_support.h"

namespace {

using pairscreen::ScreenedTile;

// Marks each tile it screens with 1 pair tested, and counts the tiles.
class MarkingScreener final : public pairscreen::PairScreener {
 public:
  void Screen(const pairscreen::Tile&, pairscreen::TileResult& result) const override {
    result.pairsTested = 1;
    ++screened;
  }
  mutable std::atomic<int> screened{0};
};

ScreenedTile RestoredTile(std::int64_t index) {
  ScreenedTile tile;
  tile.index = index;
  tile.result.pairsTested = 1000 + index;  // told apart from a screened tile
  return tile;
}

std::vector<std::int64_t> Indices(const std::vector<ScreenedTile>& tiles) {
  std::vector<std::int64_t> indices;
  for (const ScreenedTile& tile : tiles) indices.push_back(tile.index);
  return indices;
}

TEST(CheckpointExecutor, HandsOnItsTilesOnceAndScreensTheOthers) {
  testing_support::ScratchDir dir;
  const std::string path = (dir.path() / "ckpt").string();
  const pairscreen::ScreenPlan plan(2000);
  ASSERT_GT(plan.tileCount(), 8);
  {
    pairscreen::CheckpointFile file(path, "run");
    // Tile 3 twice (two runs appending), and a tile of another share.
    for (const std::int64_t index : {1, 3, 3, 8}) file.Add(RestoredTile(index));
    file.Flush();
  }
  const std::vector<std::int64_t> mine = {0, 1, 2, 3, 4, 5};
  for (const int round : {1, 2}) {
    SCOPED_TRACE("round " + std::to_string(round));
    pairscreen::CheckpointFile file(path, "run");
    MarkingScreener screener;
    pairscreen::ThreadExecutor threads;
    pairscreen::CheckpointExecutor executor(threads, file);
    pairscreen::KeptTiles kept;
    executor.Run({plan, screener, mine, 3}, kept);
    const std::vector<ScreenedTile> tiles = kept.TakeInPlanOrder();
    EXPECT_EQ(Indices(tiles), mine);
    for (const ScreenedTile& tile : tiles) {
      const bool restored = tile.index == 1 || tile.index == 3;
      EXPECT_EQ(tile.result.pairsTested, restored ? 1000 + tile.index : 1) << tile.index;
    }
    // The second round finds the first round's tiles in the file.
    EXPECT_EQ(executor.tilesRestored(), round == 1 ? 2 : 6);
    EXPECT_EQ(screener.screened.load(), round == 1 ? 4 : 0);
  }
}

// Rank `rank` of two; the other rank's bytes are given.
class TwoRanks final : public pairscreen::RankGroup {
 public:
  TwoRanks(int rank, std::string other) : rank_(rank), other_(std::move(other)) {}
  int rank() const override { return rank_; }
  int size() const override { return 2; }
  std::vector<std::string> GatherToFirst(const std::string& bytes) override {
    sent = bytes;
    if (rank_ != 0) return {};
    return {bytes, other_};
  }
  std::string sent;

 protected:
  int LowestFailedRank(bool failed) override { return failed ? rank_ : -1; }

 private:
  int rank_;
  std::string other_;
};

std::string RankBytes(bool failed, const std::vector<std::int64_t>& tiles) {
  pairscreen::ByteWriter out;
  out.Put<std::uint8_t>(failed ? 1 : 0);
  out.Put<std::uint64_t>(tiles.size());
  for (const std::int64_t index : tiles) pairscreen::EncodeTile(out, RestoredTile(index));
  return out.bytes();
}

TEST(RankGatherExecutor, DeliversEveryRanksTilesInPlanOrderOnRankZeroOnly) {
  const pairscreen::ScreenPlan plan(2000);
  const std::vector<std::int64_t> mine = {0, 2, 9};
  MarkingScreener screener;
  pairscreen::ThreadExecutor threads;

  TwoRanks first(0, RankBytes(false, {7, 4}));
  pairscreen::RankGatherExecutor gather(threads, first);
  pairscreen::KeptTiles kept;
  gather.Run({plan, screener, mine, 2}, kept);
  EXPECT_EQ(Indices(kept.TakeInPlanOrder()), (std::vector<std::int64_t>{0, 2, 4, 7, 9}));

  TwoRanks second(1, "");
  pairscreen::RankGatherExecutor sending(threads, second);
  pairscreen::KeptTiles none;
  sending.Run({plan, screener, mine, 2}, none);
  EXPECT_TRUE(none.TakeInPlanOrder().empty());
  pairscreen::ByteReader in(second.sent);
  EXPECT_EQ(in.Get<std::uint8_t>(), 0);
  EXPECT_EQ(in.Get<std::uint64_t>(), mine.size());

  TwoRanks failedOther(0, RankBytes(true, {}));
  pairscreen::RankGatherExecutor refusing(threads, failedOther);
  pairscreen::KeptTiles refused;
  EXPECT_THROW(refusing.Run({plan, screener, mine, 2}, refused), pairscreen::OtherRankFailed);
  EXPECT_TRUE(refused.TakeInPlanOrder().empty());
}

}  // namespace
