#pragma once
// The exact test of Hardy-Weinberg equilibrium for one SNP from its genotype counts
// (Wigginton, Cutler and Abecasis 2005): the probability, given the allele counts, of a
// heterozygote count at most as likely as the one observed.

#include <cstdint>
#include <vector>

namespace pairscreen {

// The p-value of the counts of the two homozygotes and the heterozygote; 1 when no
// sample is counted. `scratch` holds the probabilities of every heterozygote count, so
// that a loop over SNPs allocates once.
double HardyWeinbergExactP(std::int64_t homozygous1, std::int64_t heterozygous, std::int64_t homozygous2,
                           std::vector<double>& scratch);

}  // namespace pairscreen
