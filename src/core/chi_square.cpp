// Degrees of freedom and chi-square tails. Compiled without floating-point contraction,
// like every statistic, so each engine prints the same digits.

#include "core/chi_square.h"

#include <cmath>

#define MATHLIB_STANDALONE
#include <Rmath.h>

namespace pairscreen {
namespace {

constexpr int kGroups = 2;
constexpr int kGenotypes = 3;

// The pair-table layout of genotype/genotype.h, repeated so this module stands alone.
constexpr int Cell(int k, int i, int j) { return k * 9 + i * 3 + j; }

// Degrees of freedom of the group x genotype table of one stratum of a pair table:
// cellOf(k, g) gives the cell of group k and genotype g within the stratum.
template <typename CellOf>
int StratumDegrees(const std::int32_t* pairTable, CellOf cellOf) {
  int rows = 0;
  int columns = 0;
  std::int32_t genotypeTotal[kGenotypes] = {0, 0, 0};
  for (int k = 0; k < kGroups; ++k) {
    std::int32_t groupTotal = 0;
    for (int g = 0; g < kGenotypes; ++g) {
      groupTotal += pairTable[cellOf(k, g)];
      genotypeTotal[g] += pairTable[cellOf(k, g)];
    }
    if (groupTotal > 0) ++rows;
  }
  for (int g = 0; g < kGenotypes; ++g) {
    if (genotypeTotal[g] > 0) ++columns;
  }
  return TwoWayDegreesOfFreedom(rows, columns);
}

}  // namespace

int TwoWayDegreesOfFreedom(int nonEmptyRows, int nonEmptyColumns) {
  const int rowFreedom = nonEmptyRows > 1 ? nonEmptyRows - 1 : 0;
  const int columnFreedom = nonEmptyColumns > 1 ? nonEmptyColumns - 1 : 0;
  return rowFreedom * columnFreedom;
}

int MarginalDegreesOfFreedom(const std::int32_t cases[3], const std::int32_t controls[3]) {
  int columns = 0;
  std::int32_t caseTotal = 0;
  std::int32_t controlTotal = 0;
  for (int g = 0; g < kGenotypes; ++g) {
    if (cases[g] + controls[g] > 0) ++columns;
    caseTotal += cases[g];
    controlTotal += controls[g];
  }
  const int rows = (caseTotal > 0 ? 1 : 0) + (controlTotal > 0 ? 1 : 0);
  return TwoWayDegreesOfFreedom(rows, columns);
}

int FullDegreesOfFreedom(const std::int32_t* pairTable) {
  int rows = 0;
  for (int k = 0; k < kGroups; ++k) {
    std::int32_t groupTotal = 0;
    for (int cell = 0; cell < 9; ++cell) groupTotal += pairTable[Cell(k, 0, 0) + cell];
    if (groupTotal > 0) ++rows;
  }
  int columns = 0;
  for (int cell = 0; cell < 9; ++cell) {
    if (pairTable[Cell(0, 0, 0) + cell] + pairTable[Cell(1, 0, 0) + cell] > 0) ++columns;
  }
  return TwoWayDegreesOfFreedom(rows, columns);
}

PairDegreesOfFreedom PairDegrees(const std::int32_t* pairTable) {
  PairDegreesOfFreedom df{0, 0, FullDegreesOfFreedom(pairTable)};
  for (int stratum = 0; stratum < kGenotypes; ++stratum) {
    df.partialA += StratumDegrees(pairTable, [stratum](int k, int i) { return Cell(k, i, stratum); });
    df.partialB += StratumDegrees(pairTable, [stratum](int k, int j) { return Cell(k, stratum, j); });
  }
  return df;
}

double LogUpperTail(double statistic, int df) {
  if (std::isnan(statistic)) return statistic;
  if (df <= 0 || statistic <= 0.0) return 0.0;
  return pchisq(statistic, static_cast<double>(df), /*lower_tail=*/0, /*log_p=*/1);
}

double UpperTailQuantile(double logP, int df) {
  return qchisq(logP, static_cast<double>(df), /*lower_tail=*/0, /*log_p=*/1);
}

// Subtracting from +0 rather than negating keeps p = 1 at +0, which prints 0.000000.
double NegativeLog10(double logP) { return (0.0 - logP) / std::log(10.0); }

double BonferroniThreshold(double tests, double alpha) { return alpha / tests; }

}  // namespace pairscreen
