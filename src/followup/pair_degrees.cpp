// Degrees of freedom from the table of the fitted samples.

#include "followup/pair_degrees.h"

#include <algorithm>

namespace pairscreen {
namespace {

std::int32_t TwoWayDegrees(int nonEmptyRows, int nonEmptyColumns) {
  return std::max(nonEmptyRows - 1, 0) * std::max(nonEmptyColumns - 1, 0);
}

// Group by genotype of one SNP within genotype `stratum` of the other; `columnsAreA`
// says whether the stratum is of B, so that the columns are the genotypes of A.
std::int32_t StratumDegrees(const GroupGenotypeTable& t, int stratum, bool columnsAreA) {
  bool groupSeen[2] = {false, false};
  int columns = 0;
  for (int g = 0; g < 3; ++g) {
    bool seen = false;
    for (int k = 0; k < 2; ++k) {
      const std::int64_t n = columnsAreA ? t[k][g][stratum] : t[k][stratum][g];
      if (n > 0) seen = groupSeen[k] = true;
    }
    columns += seen;
  }
  return TwoWayDegrees(groupSeen[0] + groupSeen[1], columns);
}

}  // namespace

PairDegrees ComputePairDegrees(const GroupGenotypeTable& t) {
  PairDegrees d{0, 0, 0};
  for (int s = 0; s < 3; ++s) {
    d.partialA += StratumDegrees(t, s, true);
    d.partialB += StratumDegrees(t, s, false);
  }
  bool groupSeen[2] = {false, false};
  int cells = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool seen0 = t[0][i][j] > 0, seen1 = t[1][i][j] > 0;
      groupSeen[0] = groupSeen[0] || seen0;
      groupSeen[1] = groupSeen[1] || seen1;
      cells += seen0 || seen1;
    }
  }
  d.full = TwoWayDegrees(groupSeen[0] + groupSeen[1], cells);
  return d;
}

}  // namespace pairscreen
