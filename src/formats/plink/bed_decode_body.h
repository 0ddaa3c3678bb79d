#pragma once
// The loop of DecodeBedSnp, compiled once per kernel source with that source's
// instruction-set flags. A kernel supplies Extractor, which for one 8-byte word of a SNP
// gives the genotype 0, 1 and 2 bits of the samples a group mask selects, packed
// low-first in sample order, and returns how many samples the mask selects.
//
// Every function here is static and takes raw pointers: a kernel source keeps its own
// copy, built for its own instruction set, and calls no inline function of a shared
// header, which the linker could merge with another source's copy (a BMI2 build of one
// would break the program on a processor without BMI2).

#include <cstddef>
#include <cstdint>

#include "formats/plink/bed_decode.h"

namespace pairscreen::bed_decode_body {

constexpr Word kEvenBits = 0x5555555555555555ULL;

// The packed bits of one group's planes, appended to as the words of a SNP go by.
struct GroupStream {
  Word* destination[3];
  Word pending[3];
  int fill;  // bits in pending, always below 64
};

[[gnu::always_inline]] static inline void Append(GroupStream& stream, const Word (&bits)[3], int count) {
  const int fill = stream.fill;
  for (int g = 0; g < 3; ++g) stream.pending[g] |= bits[g] << fill;
  if (fill + count < 64) {
    stream.fill = fill + count;
    return;
  }
  // count <= 32 puts fill at 32 or more here, so the shift stays below 64.
  for (int g = 0; g < 3; ++g) {
    *stream.destination[g]++ = stream.pending[g];
    stream.pending[g] = bits[g] >> (64 - fill);
  }
  stream.fill = fill + count - 64;
}

[[gnu::always_inline]] static inline void Flush(GroupStream& stream) {
  if (stream.fill == 0) return;
  for (int g = 0; g < 3; ++g) *stream.destination[g] = stream.pending[g];
}

// The bytesPerSnp bytes of one SNP; chunks: the layout's DecodeChunk of each 8-byte word.
template <class Extractor>
static inline void DecodeSnp(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const DecodeChunk* chunks,
                             const SnpPlaneTargets& out) {
  GroupStream streams[2];
  for (int k = 0; k < 2; ++k) {
    streams[k] = GroupStream{{out.genotype[0][k], out.genotype[1][k], out.genotype[2][k]}, {0, 0, 0}, 0};
  }
  const std::int64_t fullWords = bytesPerSnp / 8;
  const DecodeChunk* chunk = chunks;
  auto decodeWord = [&](Word word, const DecodeChunk& c) {
    const typename Extractor::Planes planes = Extractor::Prepare(word);
    for (int k = 0; k < 2; ++k) {
      Word bits[3];
      const int count = Extractor::Extract(planes, c.groupMask[k], bits);
      Append(streams[k], bits, count);
    }
  };
  for (std::int64_t w = 0; w < fullWords; ++w) {
    Word word;
    __builtin_memcpy(&word, bytes + 8 * w, sizeof word);
    decodeWord(word, chunk[w]);
  }
  const std::int64_t tail = bytesPerSnp - 8 * fullWords;
  if (tail > 0) {
    Word word = 0;
    __builtin_memcpy(&word, bytes + 8 * fullWords, static_cast<std::size_t>(tail));
    decodeWord(word, chunk[fullWords]);
  }
  for (int k = 0; k < 2; ++k) Flush(streams[k]);
}

}  // namespace pairscreen::bed_decode_body
