#pragma once
// The fast pair screening: the pair triangle in blocks of rows shared among threads,
// counting kernels over tiles of partners, the estimated statistics as a filter and the
// literal statistics for every pair the filter cannot rule out. Records and progress
// lines leave in pair order, exactly as the literal screening gives them.

#include <cstdint>

#include "analysis/analysis.h"
#include "engine/plane_arena.h"

namespace pairscreen {

struct ScreenInputs {
  const PlaneArena* arena;
  std::int32_t p;
  std::int32_t n;
  std::int32_t ncase;
  std::int32_t nctrl;
  const std::int32_t* genotypeCounts;
  const double* marginal;
};

// Prints the threshold lines, screens every pair and prints the progress lines.
void ParallelScreenPairs(const ScreenInputs& inputs, AssociationList& list, int threads);

}  // namespace pairscreen
