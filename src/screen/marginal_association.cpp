/*
 * Tests each SNP's genotypes against the group, either over all samples or stratum by stratum with
 * the statistics and degrees of freedom summed. Both tests size the result arrays first and then
 * let the threads fill them, each SNP writing only its own entries, so no lock is needed. Only the
 * stratified test fills marginalDf and gateStatistic, and whether these are empty later decides
 * how the results are read.
 */
#include "screen/marginal_association.h"

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/stratified_statistics.h"
#include "store/stratified_store.h"
#include "core/statistics.h"
#include "store/genotype_store.h"
#include "threads/parallel_for.h"

namespace pairscreen {

int SnpResults::DegreesOfFreedom(std::int32_t s) const {
  // Summed degrees must be stored, because the total counts no longer show how the samples split
  // into strata.
  if (!marginalDf.empty()) return marginalDf[static_cast<std::size_t>(s)];
  const std::int32_t* record = genotypeCounts.data() + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
  std::int32_t cases[3], controls[3];
  for (int g = 0; g < 3; ++g) {
    cases[g] = record[GenotypeCountPosition(g, 0)];
    controls[g] = record[GenotypeCountPosition(g, 1)];
  }
  return MarginalDegreesOfFreedom(cases, controls);
}

SnpResults RunStratifiedMarginalTest(const StratifiedStore& store, int threads) {
  const std::int32_t p = store.snps();
  // A count of zero or less gives empty arrays; a negative one cast directly would become a huge
  // size.
  const std::size_t snps = p > 0 ? static_cast<std::size_t>(p) : 0;
  SnpResults results;
  results.genotypeCounts.assign(snps * kGenotypeCountsSize, 0);
  results.marginal.assign(snps, 0.0);
  results.marginalDf.assign(snps, 0);
  results.gateStatistic.assign(snps, 0.0);
  ForEachInChunks(threads, p, [&](std::int64_t s) {
    std::int32_t* record = results.genotypeCounts.data() + kGenotypeCountsSize * s;
    double sum = 0.0;
    bool first = true;
    int df = 0;
    for (int k = 0; k < store.strata(); ++k) {
      std::int32_t cases[3], controls[3];
      store.stratum(k).CountGenotypes(static_cast<std::int32_t>(s), cases, controls);
      for (int g = 0; g < 3; ++g) {
        // The totals take in every stratum, even one skipped below for the statistic, so they must
        // start at zero.
        record[GenotypeCountPosition(g, 0)] += cases[g];
        record[GenotypeCountPosition(g, 1)] += controls[g];
        record[g] += cases[g] + controls[g];
      }
      const std::int32_t calledCases = cases[0] + cases[1] + cases[2];
      const std::int32_t calledControls = controls[0] + controls[1] + controls[2];
      // A stratum without a called case or control adds nothing.
      if (calledCases == 0 || calledControls == 0) continue;
      const double own = StratumMarginalStatistic(cases, controls);
      // The first contributing stratum's value is taken as it stands, so a single one gives
      // exactly its own statistic.
      sum = first ? own : sum + own;
      first = false;
      df += MarginalDegreesOfFreedom(cases, controls);
    }
    results.marginal[s] = sum;
    // The degrees also shape the gate's value: a sum of 9.49 at 4 df has p = 0.05, which is 5.99
    // at 2 df. With 0 degrees the value is 0 and no quantile is taken.
    results.marginalDf[s] = df;
    // The gate's statistic is a 2-df one: the SNP passes when its p-value is above the
    // gate's at 2 df.
    results.gateStatistic[s] = df == 0 ? 0.0 : UpperTailQuantile(LogUpperTail(sum, df), 2);
  });
  return results;
}

SnpResults RunMarginalTest(const GenotypeStore& store, std::int32_t n, std::int32_t ncase, int threads) {
  const std::int32_t p = store.snps();
  const std::size_t snps = p > 0 ? static_cast<std::size_t>(p) : 0;
  SnpResults results;
  results.genotypeCounts.assign(snps * kGenotypeCountsSize, 0);
  results.marginal.assign(snps, 0.0);
  // Computed once, since every SNP without missing calls has this same group entropy.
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
    // Both totals must match for hy to apply. With n = 100 and ncase = 40, a SNP missing two cases
    // has 98 called and 38 cases, so its group entropy is computed from those.
    const bool complete = called == n && calledCases == ncase;
    double hx = 0.0, hxy = 0.0;
    AccumulateGenotypeEntropies(cases, controls, called, hx, hxy);
    // All three entropies and the sample count must describe the same called samples, or the
    // statistic would mix two tables.
    results.marginal[s] = MarginalStatistic(hx, hxy, complete ? hy : PhenotypeEntropy(calledCases, called), called);
  });
  return results;
}

}  // namespace pairscreen
