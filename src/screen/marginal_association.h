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
  // A stratified screen's: each SNP's degrees of freedom summed over the strata, and the
  // value its gate compares, the 2-df statistic of the marginal p-value (both empty for
  // an unstratified screen: the degrees come from the counts, the gate takes the statistic).
  std::vector<std::int32_t> marginalDf;
  std::vector<double> gateStatistic;

  // What the marginal gate compares for every SNP.
  const std::vector<double>& gateValues() const { return gateStatistic.empty() ? marginal : gateStatistic; }
  // SNP s's marginal degrees of freedom.
  int DegreesOfFreedom(std::int32_t s) const;
};

class StratifiedStore;

// The marginal test conditional on strata: per SNP the statistic summed over the strata,
// its degrees of freedom summed; genotype counts are totals.
SnpResults RunStratifiedMarginalTest(const StratifiedStore& store, int threads);

// Counts from the store on `threads` threads; the statistics come from the shared code.
SnpResults RunMarginalTest(const GenotypeStore& store, std::int32_t n, std::int32_t ncase, int threads);

}  // namespace pairscreen
