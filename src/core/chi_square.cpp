// Degrees of freedom and chi-square tails. Compiled without floating-point contraction,
// like every statistic, so each engine prints the same digits.

#include "core/chi_square.h"

#include <cmath>

#include "core/genotype_types.h"

#define MATHLIB_STANDALONE
#include <Rmath.h>

namespace pairscreen {
namespace {

// A pair table read through the degrees rule's accessor.
struct PairTableCells {
  const std::int32_t* table;
  std::int32_t operator()(int k, int i, int j) const { return table[PairCell(k, i, j)]; }
};

}  // namespace

int MarginalDegreesOfFreedom(const std::int32_t cases[3], const std::int32_t controls[3]) {
  int columns = 0;
  std::int32_t caseTotal = 0;
  std::int32_t controlTotal = 0;
  for (int g = 0; g < 3; ++g) {
    if (cases[g] + controls[g] > 0) ++columns;
    caseTotal += cases[g];
    controlTotal += controls[g];
  }
  const int rows = (caseTotal > 0 ? 1 : 0) + (controlTotal > 0 ? 1 : 0);
  return TwoWayDegrees(rows, columns);
}

int FullDegreesOfFreedom(const std::int32_t* pairTable) { return FullDegreesOf(PairTableCells{pairTable}); }

PairDegreesOfFreedom PairDegrees(const std::int32_t* pairTable) { return PairDegreesOf(PairTableCells{pairTable}); }

double LogUpperTail(double statistic, int df) {
  if (std::isnan(statistic)) return statistic;
  if (df <= 0 || statistic <= 0.0) return 0.0;
  return pchisq(statistic, static_cast<double>(df), /*lower_tail=*/0, /*log_p=*/1);
}

double UpperTailQuantile(double logP, int df) {
  return qchisq(logP, static_cast<double>(df), /*lower_tail=*/0, /*log_p=*/1);
}

double BonferroniThreshold(double tests, double alpha) { return alpha / tests; }

}  // namespace pairscreen
