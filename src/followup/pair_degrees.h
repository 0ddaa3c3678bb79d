#pragma once
// Degrees of freedom of the three pair statistics, from the 2 x 3 x 3 table of group by
// the genotypes of the fitted samples: a two-way table with r non-empty rows and c
// non-empty columns has max(r-1, 0) * max(c-1, 0).

#include <cstdint>

namespace pairscreen {

// counts[k][i][j]: group k (0 cases, 1 controls), genotype i of A, genotype j of B.
using GroupGenotypeTable = std::int64_t[2][3][3];

struct PairDegrees {
  std::int32_t partialA;  // summed over the strata of B: group x genotype of A
  std::int32_t partialB;  // summed over the strata of A: group x genotype of B
  std::int32_t full;      // group x the nine joint genotypes
};

PairDegrees ComputePairDegrees(const GroupGenotypeTable& counts);

}  // namespace pairscreen
