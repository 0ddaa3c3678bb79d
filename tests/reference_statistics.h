#pragma once
// The likelihood-ratio statistics G = 2 sum O ln(O / E) of the screen, computed here in
// long double straight from each expected count's definition: the independent reference
// the program's statistics are checked against.

#include <cstdint>

namespace testing_support {

// A pair's samples counted by group (0 cases, 1 controls), genotype of the first SNP (a)
// and genotype of the second (b).
struct GenotypeTable {
  std::int64_t o[2][3][3] = {};
};

struct ReferenceStatistics {
  long double partialA;   // association of b given a's genotype
  long double partialB;   // association of a given b's genotype
  long double full;       // association of the joint genotype
  long double marginalA;  // of a alone
  long double marginalB;  // of b alone
};

ReferenceStatistics ReferencePairStatistics(const GenotypeTable& table);

// One SNP's samples counted by group (0 cases, 1 controls) and genotype: the statistic of
// the 2 x 3 table.
long double ReferenceMarginal(const long double count[2][3]);

}  // namespace testing_support
