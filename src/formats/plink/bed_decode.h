#pragma once
// Decoding one SNP of a SNP-major .bed into the genotype bit planes of cases and
// controls.
//
// A sample's 2 bits, read as a number, are 0 (two copies of A1), 2 (heterozygous),
// 3 (two copies of A2) or 1 (missing); the genotype code counts copies of A2, so 0 -> 0,
// 2 -> 1, 3 -> 2, and a missing call is in none of the three planes.

#include <cstdint>
#include <vector>

#include "formats/plink/plink_types.h"
#include "core/genotype_types.h"

namespace pairscreen {

// Which samples of one 8-byte word of a SNP (32 samples) go to each group: bit 2j of
// groupMask[k] is set when sample j of the word is in group k. The samples of group k
// in the word are the next popcount(groupMask[k]) of that group.
struct DecodeChunk {
  Word groupMask[2];
};

// Precomputed from the samples of a fileset, the same for every SNP.
struct DecodeLayout {
  std::int64_t samples = 0;      // samples in the .fam, left-out ones included
  std::int64_t bytesPerSnp = 0;  // ceil(samples / 4)
  std::int32_t count[2] = {0, 0};  // samples in each group
  std::int32_t words[2] = {0, 0};  // ceil(count[k] / 64): words a plane of group k needs
  std::vector<DecodeChunk> chunks;  // ceil(bytesPerSnp / 8)
  // The bits of a SNP's last byte past the last sample: padding, which every writer
  // leaves zero. Calls there mean the .bed holds more samples than the .fam lists.
  std::uint8_t paddingBits = 0;
};

// True when the padding bits of one SNP's bytes are not all zero.
inline bool HasPaddingCalls(const std::uint8_t* bytes, const DecodeLayout& layout) {
  return layout.paddingBits != 0 && (bytes[layout.bytesPerSnp - 1] & layout.paddingBits) != 0;
}

// Builds the layout of samples in .fam order. Throws InternalError when a sample's
// indexInGroup is not its rank within its group.
DecodeLayout MakeDecodeLayout(const std::vector<PlinkSample>& samples);

// Where one SNP's planes go: genotype[g][k] is the plane of genotype g (0, 1, 2) and
// group k (kCaseGroup, kControlGroup); bit i of word i / 64 is the sample with
// indexInGroup i.
struct SnpPlaneTargets {
  Word* genotype[3][2];
};

// Decodes the layout.bytesPerSnp bytes of one SNP. Writes the first layout.words[k]
// words of each plane of group k, with zero bits past the group's last sample; the
// called samples of a group are the union of its three planes. Bits of padding samples
// are ignored here (the loader refuses them, see HasPaddingCalls). Picks the fastest
// kernel the processor has.
void DecodeBedSnp(const std::uint8_t* bytes, const DecodeLayout& layout, const SnpPlaneTargets& out);

// The kernels DecodeBedSnp picks from, for tests and benchmarks: one that runs on any
// x86-64 (or other) processor, and one with the BMI2 bit-extract instruction.
void DecodeBedSnpPortable(const std::uint8_t* bytes, const DecodeLayout& layout,
                          const SnpPlaneTargets& out);
bool DecodeBedSnpBmi2Available();
void DecodeBedSnpBmi2(const std::uint8_t* bytes, const DecodeLayout& layout, const SnpPlaneTargets& out);
// Its body, built with BMI2 and so given only raw pointers (see bed_decode_body.h).
void DecodeBedSnpBmi2Words(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const DecodeChunk* chunks,
                           const SnpPlaneTargets& out);

}  // namespace pairscreen
