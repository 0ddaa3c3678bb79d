#pragma once
// The small types every part shares: plane words, the two groups, the GenotypeCounts
// record of a SNP and the 2 x 3 x 3 PairTable of a pair.

#include <cmath>
#include <cstdint>

namespace pairscreen {

using Word = std::uint64_t;

constexpr int kCaseGroup = 0;
constexpr int kControlGroup = 1;

// Words of one plane for `samples` samples: ceil(samples x 1/64).
inline std::int32_t PlaneWordCount(std::int32_t samples) {
  return static_cast<std::int32_t>(std::ceil(samples * 0.015625));
}

// Nine counts per SNP: totals of genotypes 0, 1, 2, then (cases, controls) of genotype 0,
// 1 and 2. The count of group k with genotype g stands at 3 + 2g + k.
constexpr int kGenotypeCountsSize = 9;
constexpr int GenotypeCountPosition(int g, int k) { return 3 + 2 * g + k; }

// 2 x 3 x 3 table of group by the genotypes of two SNPs; cell (k, i, j) at k*9 + i*3 + j.
constexpr int kPairTableSize = 18;
using PairTable = std::int32_t[kPairTableSize];
constexpr int PairCell(int k, int i, int j) { return k * 9 + i * 3 + j; }

// The ten cells that follow from the eight counted ones (genotypes 0 and 1 of both SNPs in
// both groups) and the two SNPs' GenotypeCounts, by signed subtraction.
inline void DerivePairTableCells(std::int32_t* t, const std::int32_t* cF, const std::int32_t* cH) {
  t[2] = cF[3] - t[0] - t[1];
  t[5] = cF[5] - t[3] - t[4];
  t[6] = cH[3] - t[0] - t[3];
  t[7] = cH[5] - t[1] - t[4];
  t[8] = cH[7] - t[2] - t[5];
  t[11] = cF[4] - t[9] - t[10];
  t[14] = cF[6] - t[12] - t[13];
  t[15] = cH[4] - t[9] - t[12];
  t[16] = cH[6] - t[10] - t[13];
  t[17] = cH[8] - t[11] - t[14];
}

// The whole table from the eight counted cells as a kernel writes them (genotypes 0 and
// 1 of both SNPs, cases then controls) and the two SNPs' GenotypeCounts.
inline void PairTableOfCountedCells(std::int32_t* t, const std::int32_t* counted, const std::int32_t* cF,
                                    const std::int32_t* cH) {
  t[0] = counted[0];
  t[1] = counted[1];
  t[3] = counted[2];
  t[4] = counted[3];
  t[9] = counted[4];
  t[10] = counted[5];
  t[12] = counted[6];
  t[13] = counted[7];
  DerivePairTableCells(t, cF, cH);
}

// The table of the pair (b, a) from that of (a, b): genotypes i and j trade places.
inline void TransposePairTable(std::int32_t* t) {
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        const std::int32_t cell = t[PairCell(k, i, j)];
        t[PairCell(k, i, j)] = t[PairCell(k, j, i)];
        t[PairCell(k, j, i)] = cell;
      }
    }
  }
}

// The margins of a PairTable as the statistics take them: each SNP's GenotypeCounts record
// over the samples the table holds, and the table's group sizes. For complete data they
// equal the SNPs' own records and the run's group sizes; with missing calls they are the
// pair's own.
struct PairMargins {
  std::int32_t countsA[kGenotypeCountsSize];
  std::int32_t countsB[kGenotypeCountsSize];
  std::int32_t ncase;
  std::int32_t nctrl;
  std::int32_t n;
};

inline PairMargins MarginsOfTable(const std::int32_t* table) {
  PairMargins m{};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::int32_t cell = table[PairCell(k, i, j)];
        m.countsA[GenotypeCountPosition(i, k)] += cell;
        m.countsB[GenotypeCountPosition(j, k)] += cell;
      }
    }
  }
  for (int g = 0; g < 3; ++g) {
    m.countsA[g] = m.countsA[GenotypeCountPosition(g, 0)] + m.countsA[GenotypeCountPosition(g, 1)];
    m.countsB[g] = m.countsB[GenotypeCountPosition(g, 0)] + m.countsB[GenotypeCountPosition(g, 1)];
  }
  m.ncase = m.countsA[GenotypeCountPosition(0, 0)] + m.countsA[GenotypeCountPosition(1, 0)] +
            m.countsA[GenotypeCountPosition(2, 0)];
  m.nctrl = m.countsA[GenotypeCountPosition(0, 1)] + m.countsA[GenotypeCountPosition(1, 1)] +
            m.countsA[GenotypeCountPosition(2, 1)];
  m.n = m.ncase + m.nctrl;
  return m;
}

}  // namespace pairscreen
