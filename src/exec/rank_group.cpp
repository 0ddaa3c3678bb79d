/*
 * Keeps one process-wide pointer to the group that was set, without owning it, and falls back to a
 * group of one whose gather hands the caller's own bytes straight back.
 */
#include "exec/rank_group.h"

namespace pairscreen {
namespace {

class SingleProcess final : public RankGroup {
 public:
  int rank() const override { return 0; }
  int size() const override { return 1; }
  std::vector<std::string> GatherToFirst(const std::string& bytes) override { return {bytes}; }

 protected:
  int LowestFailedRank(bool failed) override { return failed ? 0 : -1; }
};

RankGroup* current = nullptr;

}  // namespace

RankGroup& CurrentRankGroup() {
  static SingleProcess single;
  return current != nullptr ? *current : single;
}

void SetRankGroup(RankGroup* group) { current = group; }

}  // namespace pairscreen
