#pragma once
// How the plan's tiles are shared among shards or ranks: by recursive bisection of the
// pair triangle into parts of nearly equal pairs, each cut along SNP rows or columns, so
// that a part is a rectangle (or triangle) of SNP blocks with a staircase edge of single
// tiles; or, when that touches fewer SNPs, by sets of SNP blocks far apart
// (block_set_partition.h). A part touches few SNPs, so a process that screens it loads
// only those.

#include <cstdint>
#include <vector>

#include "screen/screen_plan.h"
#include "store/snp_span.h"

namespace pairscreen {

// The tiles of part 0 .. parts - 1, each in plan order; every tile in exactly one part.
// Depends on the plan and the number of parts only.
std::vector<std::vector<std::int64_t>> PartitionPlan(const ScreenPlan& plan, int parts);

// The SNPs the tiles touch (rows and partner columns), as sorted disjoint spans.
std::vector<SnpSpan> SnpsTouched(const ScreenPlan& plan, const std::vector<std::int64_t>& tiles);

// Pairs of the tiles, before any gate.
std::int64_t PairsOfTiles(const ScreenPlan& plan, const std::vector<std::int64_t>& tiles);

}  // namespace pairscreen
