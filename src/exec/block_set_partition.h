#pragma once
// Another way to share the plan's tiles among parts: the SNPs are cut into m blocks of
// whole tile columns, each part is given a set of k blocks, and a pair of blocks (or a
// block with itself) is screened by parts whose set holds both. A part then touches k of
// m blocks, which may lie far apart: at 16 parts, 4 of 12 blocks (a third of the SNPs)
// where the best single rectangle of a sixteenth of the pairs touches 35% and more.
// The sets come from a greedy cover of the block pairs; a maximum flow shares each pair
// of blocks among the parts that hold it so that every part has its share of the pairs,
// and each such share is a run of the pair's tiles in plan order.

#include <cstdint>
#include <vector>

#include "screen/screen_plan.h"

namespace pairscreen {

// The tiles of part 0 .. parts - 1, each in plan order, every tile in exactly one part,
// the parts' pairs equal up to the tiles that straddle a share; empty when no set of
// blocks was found that covers the plan with fewer touched SNPs than `touchedBelow`.
// Depends on the plan and the number of parts only.
std::vector<std::vector<std::int64_t>> BlockSetPartition(const ScreenPlan& plan, int parts, std::int64_t touchedBelow);

}  // namespace pairscreen
