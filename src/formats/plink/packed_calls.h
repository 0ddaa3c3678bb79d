#pragma once
// SNP-major packed calls, as a .bed holds them (2 bits a sample, 4 samples a byte), read
// for the filters before the store exists: counts of each genotype among chosen samples,
// and each sample's missing calls.

#include <cstdint>
#include <vector>

#include "formats/plink/plink_types.h"

namespace pairscreen {

// Where the packed calls of a data set's SNPs come from (a .bed, or a VCF's packed
// records). Safe to read from several threads at once.
class PackedCalls {
 public:
  virtual ~PackedCalls() = default;
  virtual std::int64_t snps() const = 0;
  virtual std::int64_t bytesPerSnp() const = 0;
  // The bytes of SNPs [first, end), one after another: in `buffer`, or where they already
  // are in memory.
  virtual const std::uint8_t* Read(std::int64_t first, std::int64_t end, std::vector<std::uint8_t>& buffer) const = 0;
};

// A set of samples in the packed order: bit 2j of word w is sample 32w + j.
struct SampleMask {
  std::vector<std::uint64_t> words;
  std::int64_t count = 0;  // samples in the set
};

// The samples of `samples` (in .fam order) for which chosen(sample) holds.
template <typename Chosen>
SampleMask MaskOfSamples(const std::vector<PlinkSample>& samples, Chosen chosen) {
  SampleMask mask;
  mask.words.assign((samples.size() + 31) / 32, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!chosen(samples[i])) continue;
    mask.words[i / 32] |= std::uint64_t{1} << (2 * (i % 32));
    ++mask.count;
  }
  return mask;
}

// Calls of one SNP among a set of samples: two copies of A1, one of each, two of A2.
// (A data set's samples fit an int32, as its sizes do; the counts of every SNP are kept.)
struct GenotypeCounts {
  std::int32_t genotype[3] = {0, 0, 0};
  std::int64_t called() const { return static_cast<std::int64_t>(genotype[0]) + genotype[1] + genotype[2]; }
};

// Counts one SNP's calls (its bytesPerSnp bytes) among each mask's samples.
void CountGenotypes(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const std::vector<SampleMask>& masks,
                    GenotypeCounts* counts);

// Adds 1 to missing[i] for each sample i of the mask whose call at this SNP is missing.
void AddMissingCalls(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const SampleMask& mask,
                     std::int32_t* missing);

}  // namespace pairscreen
