#pragma once
// How a reader fills a genotype store, and what the screen asks of one. A store is filled
// either by sample row (the text format: one row holds one sample's codes for a run of
// SNPs) or by SNP (a SNP-major format: one SNP's calls for every sample at once).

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

class GenotypeStore : public GenotypeSink {
 public:
  virtual std::int32_t snps() const = 0;
  // Cases and controls with a call of genotype 0, 1 and 2 at SNP s.
  virtual void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const = 0;
  // The PairTable of SNPs a and b over the samples called for both.
  virtual void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const = 0;
  // The genotype code of every sample at SNP s, cases first then controls, each group in
  // its own order: 0, 1, 2, or kNoCall.
  virtual void SnpCodes(std::int32_t s, std::uint8_t* codes) const = 0;
  // Frees the storage; the store holds nothing afterwards.
  virtual void Release() = 0;
};

}  // namespace pairscreen
