/*
 * Turns genotype planes into counts: a record for every SNP, and the table of one pair.
 * FillPairTable needs the records of both its SNPs, and the look-up table from BuildPopCountTable,
 * because it counts some cells by plane and derives the others.
 */
#include "store/count_tables.h"
#include "store/bit_count.h"

namespace pairscreen {

void FillGenotypeCounts(const GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                        std::int32_t nLongIntctrl, std::int32_t* genotypeCounts) {
  for (std::int32_t s = 0; s < p; ++s) {
    std::int32_t* record = genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
    for (int g = 0; g < 3; ++g) {
      // A record holds totals at 0 to 2, then cases and controls in turn: genotype 2 has cases at
      // 7, controls at 8 and their sum at 2.
      record[3 + 2 * g] = PlaneBitCount(GetPlane(planes, s, g, kCaseGroup), nLongIntcase);
      record[4 + 2 * g] = PlaneBitCount(GetPlane(planes, s, g, kControlGroup), nLongIntctrl);
      record[g] = record[3 + 2 * g] + record[4 + 2 * g];
    }
  }
}

void FillPairTable(const GenotypePlanes& planes, std::int32_t nLongIntcase,
                   std::int32_t nLongIntctrl, std::int32_t* table, std::int32_t first,
                   std::int32_t second, const std::int32_t* genotypeCounts) {
  static constexpr int kCounted[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& [i, j] : kCounted) {
    table[3 * i + j] = PlaneAndBitCount(GetPlane(planes, first, i, kCaseGroup),
                                        GetPlane(planes, second, j, kCaseGroup), nLongIntcase);
    // Controls follow the nine case cells, so pair (1, 0) lands at 12.
    table[9 + 3 * i + j] =
        PlaneAndBitCount(GetPlane(planes, first, i, kControlGroup),
                         GetPlane(planes, second, j, kControlGroup), nLongIntctrl);
  }
  DerivePairTableCells(table, genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * first,
                       genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * second);
}

}  // namespace pairscreen
