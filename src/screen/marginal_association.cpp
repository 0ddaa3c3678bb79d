#include "screen/marginal_association.h"

#include "core/genotype_types.h"
#include "core/statistics.h"
#include "store/genotype_store.h"
#include "threads/parallel_for.h"

namespace pairscreen {

SnpResults RunMarginalTest(const GenotypeStore& store, std::int32_t n, std::int32_t ncase, int threads) {
  const std::int32_t p = store.snps();
  const std::size_t snps = p > 0 ? static_cast<std::size_t>(p) : 0;
  SnpResults results;
  results.genotypeCounts.assign(snps * kGenotypeCountsSize, 0);
  results.marginal.assign(snps, 0.0);
  const double hy = PhenotypeEntropy(ncase, n);
  ForEachInChunks(threads, p, [&](std::int64_t s) {
    std::int32_t cases[3], controls[3];
    store.CountGenotypes(static_cast<std::int32_t>(s), cases, controls);
    std::int32_t* record = results.genotypeCounts.data() + kGenotypeCountsSize * s;
    for (int g = 0; g < 3; ++g) {
      record[GenotypeCountPosition(g, 0)] = cases[g];
      record[GenotypeCountPosition(g, 1)] = controls[g];
      record[g] = cases[g] + controls[g];
    }
    // With missing calls the test is of the SNP's called samples; for complete data these
    // are all n samples and the group sizes, and the numbers are the same.
    const std::int32_t calledCases = cases[0] + cases[1] + cases[2];
    const std::int32_t called = calledCases + controls[0] + controls[1] + controls[2];
    const bool complete = called == n && calledCases == ncase;
    double hx = 0.0, hxy = 0.0;
    AccumulateGenotypeEntropies(cases, controls, called, hx, hxy);
    results.marginal[s] = MarginalStatistic(hx, hxy, complete ? hy : PhenotypeEntropy(calledCases, called), called);
  });
  return results;
}

}  // namespace pairscreen
