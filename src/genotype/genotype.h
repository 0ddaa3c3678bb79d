#pragma once
// Genotype bit store and counting: one bit plane per (SNP, genotype, group), the bit
// counts over planes, and the count tables built from them.

#include <cstdint>
#include <vector>

namespace pairscreen {

using Word = std::uint64_t;

constexpr int kCaseGroup = 0;
constexpr int kControlGroup = 1;

// ---- Bit planes -------------------------------------------------------------------

// One plane per SNP, genotype and group; plane(s, g, k) stands at PlaneIndex(s, g, k).
// Case planes hold nLongIntcase words, control planes nLongIntctrl words.
struct GenotypePlanes {
  std::int32_t p = 0;
  std::int32_t nLongIntcase = 0;
  std::int32_t nLongIntctrl = 0;
  std::vector<Word*> plane;  // 6 x p planes, each a zero-filled block of its own
};

constexpr std::int64_t PlaneIndex(std::int64_t s, std::int64_t g, std::int64_t k) {
  return 2 * (3 * s + g) + k;
}

// Creates 6 x p zero-filled planes; throws std::bad_alloc when storage runs out.
void CreateGenotypePlanes(GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                          std::int32_t nLongIntctrl);
void ReleaseGenotypePlanes(GenotypePlanes& planes);

// Sets the bit of sample i of group k in plane(s, g, k). The loader guarantees the ranges.
inline void SetGenotypeBit(GenotypePlanes& planes, std::int32_t s, std::int32_t g,
                           std::int32_t k, std::int32_t i) {
  planes.plane[PlaneIndex(s, g, k)][i / 64] |= Word{1} << (i % 64);
}

inline const Word* GetPlane(const GenotypePlanes& planes, std::int32_t s, std::int32_t g,
                            std::int32_t k) {
  return planes.plane[PlaneIndex(s, g, k)];
}

inline std::int32_t PlaneWords(const GenotypePlanes& planes, std::int32_t k) {
  return k == kCaseGroup ? planes.nLongIntcase : planes.nLongIntctrl;
}

// ---- Bit counting -----------------------------------------------------------------

void BuildPopCountTable();
std::int32_t BitCountSwar(Word x);
std::int32_t BitCountByTable(Word x);
std::int32_t PlaneBitCount(const Word* words, std::int32_t wordCount);
std::int32_t PlaneAndBitCount(const Word* wordsA, const Word* wordsB, std::int32_t wordCount);

// ---- Count tables -----------------------------------------------------------------

// Nine counts per SNP: totals of genotypes 0, 1, 2, then (cases, controls) of genotype 0,
// 1 and 2. The count of group k with genotype g stands at 3 + 2g + k.
constexpr int kGenotypeCountsSize = 9;
constexpr int GenotypeCountPosition(int g, int k) { return 3 + 2 * g + k; }

// 2 x 3 x 3 table of group by the genotypes of two SNPs; cell (k, i, j) at k*9 + i*3 + j.
constexpr int kPairTableSize = 18;
using PairTable = std::int32_t[kPairTableSize];
constexpr int PairCell(int k, int i, int j) { return k * 9 + i * 3 + j; }

void FillGenotypeCounts(const GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                        std::int32_t nLongIntctrl, std::int32_t* genotypeCounts);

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

void FillPairTable(const GenotypePlanes& planes, std::int32_t nLongIntcase,
                   std::int32_t nLongIntctrl, std::int32_t* table, std::int32_t first,
                   std::int32_t second, const std::int32_t* genotypeCounts);

}  // namespace pairscreen
