#pragma once
// The statistics of every engine, compiled without contraction or fast-math: the same
// integer counts give the same bits whichever part computes them.

#include <cstdint>

#include "core/genotype_types.h"

namespace pairscreen {

// H(Y) of the case/control split.
double PhenotypeEntropy(std::int32_t ncase, std::int32_t n);

// Subtracts one SNP's entropy terms into hx (genotype) and hxy (joint), given the case
// counts a[g] and the control counts b[g] of genotypes 0, 1 and 2.
void AccumulateGenotypeEntropies(const std::int32_t a[3], const std::int32_t b[3], std::int32_t n,
                                 double& hx, double& hxy);

// ((H(X) - H(X,Y)) + H(Y)) x n x 2.0
double MarginalStatistic(double hx, double hxy, double hy, std::int32_t n);

struct PairStatistics {
  double partialA;
  double partialB;
  double full;
};

// The three likelihood-ratio statistics of one filled PairTable; countsA and countsB are
// the GenotypeCounts records of the pair's first and second SNP.
PairStatistics ComputePairStatistics(const std::int32_t* table, const std::int32_t* countsA,
                                     const std::int32_t* countsB, std::int32_t ncase,
                                     std::int32_t nctrl, std::int32_t n);

// The full statistic of ComputePairStatistics alone, the same bits at less cost.
double ComputeFullStatistic(const std::int32_t* table, std::int32_t ncase, std::int32_t nctrl, std::int32_t n);

}  // namespace pairscreen
