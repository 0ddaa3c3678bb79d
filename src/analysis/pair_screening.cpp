// The literal pair screening: every pair in order, one PairTable at a time.

#include <cstdio>

#include "analysis/analysis.h"

namespace pairscreen {

void PrintThresholdLines() {
  std::printf("The chisquare threshold of partial association:  %.1f\n", kPartialThreshold);
  std::printf("The chisquare threshold of full association:  %.1f\n", kFullThreshold);
}

void PrintProgressAfter(std::int32_t a) {
  // a counts from 0, so a = 99 prints "have processed 100 SNPs."
  if ((a + 1) % kProgressPeriod == 0) std::printf("have processed %d SNPs.\n", a + 1);
}

// Visits each pair once with a < b; p = 4 gives (0,1), (0,2), (0,3), (1,2), (1,3), (2,3), and
// records are appended in that order.
void ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase, std::int32_t nctrl,
                 const std::int32_t* genotypeCounts, const double* marginal,
                 const GenotypePlanes& planes, std::int32_t nLongIntcase,
                 std::int32_t nLongIntctrl, std::int32_t* pairTable, AssociationList& list) {
  PrintThresholdLines();
  // The threshold lines are printed even when there is no pair to screen.
  if (p <= 1) return;
  for (std::int32_t a = 0; a < p - 1; ++a) {
    // The offset is widened before multiplying, so a large SNP index can't overflow 32 bits.
    const std::int32_t* countsA = genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * a;
    for (std::int32_t b = a + 1; b < p; ++b) {
      // Tested before the table is filled, so a gated pair costs no counting. The one pairTable is
      // refilled for each pair that passes.
      if (!PassesMarginalGate(marginal[a], marginal[b])) continue;
      FillPairTable(planes, nLongIntcase, nLongIntctrl, pairTable, a, b, genotypeCounts);
      const PairStatistics statistics = ComputePairStatistics(
          pairTable, countsA, genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * b,
          ncase, nctrl, n);
      if (MeetsRecordRule(statistics)) {
        AppendAssociationRecord(list, a, b, statistics.partialA, statistics.partialB, statistics.full);
      }
    }
    PrintProgressAfter(a);
  }
}

}  // namespace pairscreen
