// Sums over strata, compiled like every statistic without contraction or fast-math. Each
// sum starts from the first contributing stratum's value, so that one stratum holding
// every sample gives the unstratified statistic's bits.

#include "core/stratified_statistics.h"

namespace pairscreen {
namespace {

// Adds value to sum; the first term is taken as it is.
void AddTerm(double& sum, bool& first, double value) {
  // Starting from 0.0 and adding would turn a first value of -0.0 into +0.0, so the first value is
  // assigned instead.
  sum = first ? value : sum + value;
  first = false;
}

}  // namespace

// Cells 0 to 8 belong to one group and cells 9 to 17 to the other. A table with 40 samples in the
// first nine cells and none in the rest returns false, and so does an empty table.
bool StratumTableCounts(const std::int32_t* table) {
  std::int32_t group[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 9; ++c) group[k] += table[9 * k + c];
  }
  return group[0] > 0 && group[1] > 0;
}

PairStatistics StratifiedPairStatistics(const std::int32_t* tables, int strata) {
  PairStatistics sum{0.0, 0.0, 0.0};
  bool first = true;
  for (int s = 0; s < strata; ++s) {
    const std::int32_t* table = tables + kPairTableSize * s;
    if (!StratumTableCounts(table)) continue;
    const PairMargins m = MarginsOfTable(table);
    const PairStatistics own = ComputePairStatistics(table, m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
    // AddTerm clears the flag it is given, so the first two calls get copies and only the last
    // clears the shared one. Passing first to all three would make the first stratum's partialB
    // and full be added to 0.0 instead of assigned.
    bool firstOfThree = first;
    AddTerm(sum.partialA, firstOfThree, own.partialA);
    firstOfThree = first;
    AddTerm(sum.partialB, firstOfThree, own.partialB);
    AddTerm(sum.full, first, own.full);
  }
  return sum;
}

// Strata are skipped and added in the same order as in StratifiedPairStatistics. Floating-point
// addition depends on order, so changing one loop alone could make the two full statistics differ
// in their last bits.
double StratifiedFullStatistic(const std::int32_t* tables, int strata) {
  double sum = 0.0;
  bool first = true;
  for (int s = 0; s < strata; ++s) {
    const std::int32_t* table = tables + kPairTableSize * s;
    if (!StratumTableCounts(table)) continue;
    const PairMargins m = MarginsOfTable(table);
    AddTerm(sum, first, ComputeFullStatistic(table, m.ncase, m.nctrl, m.n));
  }
  return sum;
}

// Integer sums are exact, so no first-term handling is needed here.
PairDegreesOfFreedom StratifiedPairDegrees(const std::int32_t* tables, int strata) {
  PairDegreesOfFreedom sum{0, 0, 0};
  for (int s = 0; s < strata; ++s) {
    const PairDegreesOfFreedom own = PairDegrees(tables + kPairTableSize * s);
    sum.partialA += own.partialA;
    sum.partialB += own.partialB;
    sum.full += own.full;
  }
  return sum;
}

InteractionTest StratifiedInteraction(const std::int32_t* tables, int strata) {
  InteractionTest sum{0.0, 0};
  bool first = true;
  for (int s = 0; s < strata; ++s) {
    const std::int32_t* table = tables + kPairTableSize * s;
    // The skip covers both the statistic and its df, so the two sums describe the same strata.
    // With no contributing stratum the result stays 0.0 with 0 df.
    if (!StratumTableCounts(table)) continue;
    const InteractionTest own = ComputeInteraction(table);
    AddTerm(sum.statistic, first, own.statistic);
    sum.df += own.df;
  }
  return sum;
}

double StratumMarginalStatistic(const std::int32_t cases[3], const std::int32_t controls[3]) {
  const std::int32_t calledCases = cases[0] + cases[1] + cases[2];
  const std::int32_t called = calledCases + controls[0] + controls[1] + controls[2];
  // The second comparison means that no control was called. Testing both here also catches called
  // == 0 before the entropies are computed.
  if (calledCases == 0 || calledCases == called) return 0.0;
  double hx = 0.0, hxy = 0.0;
  AccumulateGenotypeEntropies(cases, controls, called, hx, hxy);
  return MarginalStatistic(hx, hxy, PhenotypeEntropy(calledCases, called), called);
}

}  // namespace pairscreen
