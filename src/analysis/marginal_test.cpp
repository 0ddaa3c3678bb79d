// The marginal test: every SNP's likelihood-ratio statistic of genotype by group.

#include "analysis/analysis.h"
#include "common/output_file.h"

namespace pairscreen {

// AccumulateGenotypeEntropies subtracts from the entries it is given, so both arrays must hold
// zeros on entry; a second call on the same arrays would pile its terms on the first.
void FillGenotypeEntropies(const GenotypePlanes& planes, std::int32_t p, std::int32_t n,
                           std::int32_t nLongIntcase, std::int32_t nLongIntctrl,
                           double* genotypeEntropy, double* jointEntropy) {
  for (std::int32_t s = 0; s < p; ++s) {
    std::int32_t cases[3], controls[3];
    for (int g = 0; g < 3; ++g) {
      // Case and control planes have separate lengths, so each group's count must go with its own
      // planes.
      cases[g] = PlaneBitCount(GetPlane(planes, s, g, kCaseGroup), nLongIntcase);
      controls[g] = PlaneBitCount(GetPlane(planes, s, g, kControlGroup), nLongIntctrl);
    }
    AccumulateGenotypeEntropies(cases, controls, n, genotypeEntropy[s], jointEntropy[s]);
  }
}

// Needs both entropy arrays filled and marginal already sized to p, since it stores by index. The
// phenotype entropy is the same for every SNP and is computed once.
void FinishMarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase, MarginalArrays& arrays) {
  const double hy = PhenotypeEntropy(ncase, n);
  OutputFile file("MarginalAssociation.txt");
  for (std::int32_t s = 0; s < p; ++s) {
    arrays.marginal[s] = MarginalStatistic(arrays.genotypeEntropy[s], arrays.jointEntropy[s], hy, n);
    file.PrintFixed(arrays.marginal[s]);
    file.PrintRaw("\n", 1);
  }
  file.Close();
}

void MarginalTest(const GenotypePlanes& planes, std::int32_t p, std::int32_t n,
                  std::int32_t ncase, std::int32_t nLongIntcase, std::int32_t nLongIntctrl,
                  MarginalArrays& arrays) {
  const std::size_t snps = p > 0 ? static_cast<std::size_t>(p) : 0;
  // Sizes the arrays for the indexed writes below and clears what an earlier run left in them.
  arrays.genotypeEntropy.assign(snps, 0.0);
  arrays.jointEntropy.assign(snps, 0.0);
  arrays.marginal.assign(snps, 0.0);
  FillGenotypeEntropies(planes, p, n, nLongIntcase, nLongIntctrl, arrays.genotypeEntropy.data(),
                        arrays.jointEntropy.data());
  FinishMarginalTest(p, n, ncase, arrays);
}

}  // namespace pairscreen
