/*
 * Turns the shard and checkpoint options and the process group into a RunRole. A shard takes
 * precedence over ranks; with neither, the role keeps its defaults.
 */
#include "run/run_role.h"

#include "exec/rank_group.h"

namespace pairscreen {

RunRole MakeRunRole(int shard, int shards, const std::string& checkpoint, const std::string& formatSettings) {
  RunRole role;
  role.checkpoint = checkpoint;
  role.formatSettings = formatSettings;
  RankGroup& ranks = CurrentRankGroup();
  if (shard > 0) {
    // Shards count from 1 and parts from 0: shard 3 of 8 is part 2.
    role.part = shard - 1;
    role.parts = shards;
    role.keepsTiles = true;
    role.writesResults = false;
    role.log = RunRole::Log::kReading;
    role.shareName = "shard";
  } else if (ranks.size() > 1) {
    role.part = ranks.rank();
    role.parts = ranks.size();
    role.ranks = &ranks;
    ranks.ExpectSetupAgreement();
    role.writesResults = ranks.rank() == 0;
    role.showsProgress = ranks.rank() == 0;
    role.log = ranks.rank() == 0 ? RunRole::Log::kConsole : RunRole::Log::kSilent;
    role.shareName = "ranks";
    if (!checkpoint.empty()) {
      // Rank 0 of 4 adds ".rank-1-of-4", so ranks never share a checkpoint name.
      role.checkpoint += ".rank-" + std::to_string(ranks.rank() + 1) + "-of-" + std::to_string(ranks.size());
    }
  }
  return role;
}

}  // namespace pairscreen
