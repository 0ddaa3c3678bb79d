// The statistics of every engine. This file must be compiled without floating-point
// contraction or fast-math: each expression is evaluated in the order written, so every
// engine that passes the same integer counts gets the same bits.

#include <cmath>

#include "core/statistics.h"

namespace pairscreen {

double PhenotypeEntropy(std::int32_t ncase, std::int32_t n) {
  const double d = static_cast<double>(ncase) / static_cast<double>(n);
  const double rest = 1.0 - d;
  return -(d * std::log(d)) - (rest * std::log(rest));
}

void AccumulateGenotypeEntropies(const std::int32_t a[3], const std::int32_t b[3], std::int32_t n,
                                 double& hx, double& hxy) {
  const double samples = static_cast<double>(n);
  for (int g = 0; g < 3; ++g) {
    const std::int32_t total = a[g] + b[g];
    if (total > 0) {
      const double f = static_cast<double>(total) / samples;
      hx = hx - (std::log(f) * f);
    }
    if (a[g] > 0) {
      const double u = static_cast<double>(a[g]) / samples;
      hxy = hxy - (std::log(u) * u);
    }
    if (b[g] > 0) {
      const double v = static_cast<double>(b[g]) / samples;
      hxy = hxy - (std::log(v) * v);
    }
  }
}

double MarginalStatistic(double hx, double hxy, double hy, std::int32_t n) {
  return ((hx - hxy) + hy) * static_cast<double>(n) * 2.0;
}

namespace {

// The sums of ComputePairStatistics; without the partial statistics (countsA and countsB
// unused) the full one comes out of the same operations in the same order.
template <bool kPartials>
PairStatistics PairStatisticsOf(const std::int32_t* table, const std::int32_t* countsA, const std::int32_t* countsB,
                                std::int32_t ncase, std::int32_t nctrl, std::int32_t n) {
  const std::int32_t groupSize[2] = {ncase, nctrl};
  const double samples = static_cast<double>(n);
  double k = 0.0, sa = 0.0, sb = 0.0, sf = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double nij = static_cast<double>(table[PairCell(0, i, j)] + table[PairCell(1, i, j)]);
      for (int g = 0; g < 2; ++g) {
        const std::int32_t observed = table[PairCell(g, i, j)];
        const double o = static_cast<double>(observed);
        if (observed > 0) k += std::log(o) * o;
        if constexpr (kPartials) {
          const double ea = static_cast<double>(countsB[GenotypeCountPosition(j, g)]) * nij /
                            static_cast<double>(countsB[j]);
          if (ea > 0) sa += -(std::log(ea) * o);
          const double eb = static_cast<double>(countsA[GenotypeCountPosition(i, g)]) * nij /
                            static_cast<double>(countsA[i]);
          if (eb > 0) sb += -(std::log(eb) * o);
        }
        const double ef = static_cast<double>(groupSize[g]) * nij / samples;
        if (ef > 0) sf += -(std::log(ef) * o);
      }
    }
  }
  return {2 * (sa + k), 2 * (sb + k), 2 * (sf + k)};
}

}  // namespace

PairStatistics ComputePairStatistics(const std::int32_t* table, const std::int32_t* countsA,
                                     const std::int32_t* countsB, std::int32_t ncase,
                                     std::int32_t nctrl, std::int32_t n) {
  return PairStatisticsOf<true>(table, countsA, countsB, ncase, nctrl, n);
}

double ComputeFullStatistic(const std::int32_t* table, std::int32_t ncase, std::int32_t nctrl, std::int32_t n) {
  return PairStatisticsOf<false>(table, nullptr, nullptr, ncase, nctrl, n).full;
}

}  // namespace pairscreen
