// The kernel for any processor: a table lookup per byte (4 samples) and group.

#include <array>

#include "formats/plink/bed_decode.h"
#include "formats/plink/bed_decode_body.h"

namespace pairscreen {

namespace {

// Entry (selected << 8 | byte), for the 4 samples of a .bed byte and a 4-bit mask of
// those that belong to a group: the genotype 0, 1 and 2 bits of the selected samples,
// packed low-first, in bits 0-3, 4-7 and 8-11, and their count in bits 12-14.
using ByteTable = std::array<std::uint16_t, 16 * 256>;

constexpr ByteTable MakeByteTable() {
  ByteTable table{};
  for (unsigned selected = 0; selected < 16; ++selected) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned planes[3] = {0, 0, 0};
      unsigned count = 0;
      for (unsigned j = 0; j < 4; ++j) {
        if ((selected >> j & 1U) == 0) continue;
        const unsigned value = byte >> (2 * j) & 3U;  // 0, 2, 3: genotype 0, 1, 2; 1 missing
        if (value != 1) planes[value == 0 ? 0 : value - 1] |= 1U << count;
        ++count;
      }
      table[selected << 8 | byte] =
          static_cast<std::uint16_t>(planes[0] | planes[1] << 4 | planes[2] << 8 | count << 12);
    }
  }
  return table;
}

constexpr ByteTable kByteTable = MakeByteTable();

struct ByteTableExtractor {
  using Planes = Word;
  static Word Prepare(Word word) { return word; }
  static int Extract(Word word, Word mask, Word (&bits)[3]) {
    // Gather each byte's four even mask bits into its low nibble.
    Word nibbles = (mask | mask >> 1) & 0x3333333333333333ULL;
    nibbles = (nibbles | nibbles >> 2) & 0x0F0F0F0F0F0F0F0FULL;
    Word b0 = 0, b1 = 0, b2 = 0;
    int at = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const unsigned selected = static_cast<unsigned>(nibbles >> (8 * byte)) & 0xFU;
      const unsigned value = static_cast<unsigned>(word >> (8 * byte)) & 0xFFU;
      const unsigned entry = kByteTable[selected << 8 | value];
      b0 |= Word{entry & 0xFU} << at;
      b1 |= Word{entry >> 4 & 0xFU} << at;
      b2 |= Word{entry >> 8 & 0xFU} << at;
      at += static_cast<int>(entry >> 12);
    }
    bits[0] = b0;
    bits[1] = b1;
    bits[2] = b2;
    return at;
  }
};

}  // namespace

void DecodeBedSnpPortable(const std::uint8_t* bytes, const DecodeLayout& layout,
                          const SnpPlaneTargets& out) {
  bed_decode_body::DecodeSnp<ByteTableExtractor>(bytes, layout.bytesPerSnp, layout.chunks.data(), out);
}

}  // namespace pairscreen
