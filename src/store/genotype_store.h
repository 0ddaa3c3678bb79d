#pragma once
// What the screen asks of a genotype store; a reader fills one through the GenotypeSink it
// is (core/genotype_sink.h).

#include <cstdint>

#include "core/genotype_sink.h"
#include "core/genotype_types.h"

namespace pairscreen {

class GenotypeStore : public GenotypeSink {
 public:
  virtual std::int32_t snps() const = 0;
  // Cases and controls with a call of genotype 0, 1 and 2 at SNP s.
  virtual void CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const = 0;
  // The PairTable of SNPs a and b over the samples called for both: one per stratum,
  // tableStrata() of them in a row, for a stratified store.
  virtual void CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const = 0;
  virtual int tableStrata() const { return 1; }
  // The genotype code of every sample at SNP s, cases first then controls, each group in
  // its own order: 0, 1, 2, or kNoCall.
  virtual void SnpCodes(std::int32_t s, std::uint8_t* codes) const = 0;
  // Frees the storage; the store holds nothing afterwards.
  virtual void Release() = 0;
};

}  // namespace pairscreen
