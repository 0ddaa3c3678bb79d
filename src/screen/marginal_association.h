#pragma once
// The marginal test: every SNP's genotype counts per group and its likelihood-ratio
// statistic of genotype by group.

#include <cstdint>
#include <vector>

namespace pairscreen {

class GenotypeStore;

struct SnpResults {
  std::vector<std::int32_t> genotypeCounts;  // a GenotypeCounts record per SNP
  std::vector<double> marginal;              // the marginal statistic per SNP
};

// Counts from the store on `threads` threads; the statistics come from the shared code.
SnpResults RunMarginalTest(const GenotypeStore& store, std::int32_t n, std::int32_t ncase, int threads);

}  // namespace pairscreen
