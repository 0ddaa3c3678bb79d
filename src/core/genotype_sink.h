#pragma once
// How a reader hands over genotypes, below both the readers and the stores: a sink is
// filled either by sample row (the text format: one row holds one sample's codes for a
// run of SNPs) or by SNP (a SNP-major format: one SNP's calls for every sample at once).

#include <cstdint>

#include "core/genotype_types.h"

namespace pairscreen {

// Where one row of a batch goes: the sample's group and its index among that group's
// samples. `shared` tells that another writer may set bits of the same word at the same
// time (the first and last word of a chunk of rows read by another thread).
struct RowSlot {
  std::int32_t group;
  std::int32_t sample;
  bool shared;
};

// Rows of genotype codes (0, 1 or 2) for SNPs firstSnp .. firstSnp + snps - 1; the code
// of SNP firstSnp + j in row r is codes[r * snps + j].
struct RowBatch {
  std::int32_t firstSnp;
  std::int32_t snps;
  std::int32_t rows;
  const std::uint8_t* codes;
  const RowSlot* slots;
};

// One SNP's calls as bit planes: bit i of word i / 64 of genotype[g][k] is set when
// sample i of group k has genotype g. A sample with no bit in any genotype has no call.
struct SnpCallPlanes {
  const Word* genotype[3][2];
};

constexpr std::uint8_t kNoCall = 3;

class GenotypeSink {
 public:
  virtual ~GenotypeSink() = default;
  virtual void StoreRows(const RowBatch& batch) = 0;
  virtual void StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) = 0;
};

}  // namespace pairscreen
