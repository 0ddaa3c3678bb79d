#pragma once
// Degrees of freedom and upper-tail p-values of the likelihood-ratio chi-square
// statistics. A pair table is the 2 x 3 x 3 count table of group (cases, controls) by the
// genotypes of two SNPs, cell (k, i, j) at k*9 + i*3 + j.

#include <cstdint>

#include "core/pair_degrees_rule.h"

namespace pairscreen {

// Degrees of freedom count only the rows and columns holding at least one sample
// (pair_degrees_rule.h). An empty table has none.
// One SNP: the 2 x 3 table of group by genotype.
int MarginalDegreesOfFreedom(const std::int32_t cases[3], const std::int32_t controls[3]);

// With every cell of the table filled: {6, 6, 8}.
PairDegreesOfFreedom PairDegrees(const std::int32_t* pairTable);

// The full test's share of PairDegrees alone, for a screen that ranks by the full test.
int FullDegreesOfFreedom(const std::int32_t* pairTable);

// Natural logarithm of the upper-tail probability of a chi-square distribution. Kept as a
// logarithm because the strongest pairs have p-values far below the double range. A
// statistic that is not a number gives NaN; no degrees of freedom, or a statistic at or
// below zero (a rounding residue such as -0.000000), give p = 1, log p = 0.
double LogUpperTail(double statistic, int df);

// The statistic whose upper tail has natural logarithm logP: the inverse of LogUpperTail
// for df > 0 (+inf for logP = -inf, 0 for logP >= 0).
double UpperTailQuantile(double logP, int df);

// The per-test significance level that keeps the family-wise error at alpha over the
// given number of tests.
double BonferroniThreshold(double tests, double alpha = 0.05);

}  // namespace pairscreen
