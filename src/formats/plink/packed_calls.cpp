#include "formats/plink/packed_calls.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pairscreen {
namespace {

constexpr std::uint64_t kLowBits = 0x5555555555555555ULL;

// Word w of a SNP's bytes (32 samples), zero past its last byte.
std::uint64_t WordAt(const std::uint8_t* bytes, std::int64_t bytesPerSnp, std::size_t w) {
  std::uint64_t word = 0;
  const std::int64_t at = static_cast<std::int64_t>(w) * 8;
  if (at + 8 <= bytesPerSnp) {
    std::memcpy(&word, bytes + at, 8);
  } else {
    std::memcpy(&word, bytes + at, static_cast<std::size_t>(bytesPerSnp - at));
  }
  return word;
}

}  // namespace

// A sample's 2 bits are 00 (two copies of A1), 10 (one of each), 11 (two of A2) or 01
// (missing); the low bit of each pair, masked, tells which.
void CountGenotypes(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const std::vector<SampleMask>& masks,
                    GenotypeCounts* counts) {
  if (masks.empty()) return;
  const std::size_t words = masks.front().words.size();
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t word = WordAt(bytes, bytesPerSnp, w);
    const std::uint64_t low = word & kLowBits;
    const std::uint64_t high = (word >> 1) & kLowBits;
    const std::uint64_t homozygous1 = ~(low | high);
    const std::uint64_t heterozygous = high & ~low;
    const std::uint64_t homozygous2 = high & low;
    for (std::size_t m = 0; m < masks.size(); ++m) {
      const std::uint64_t mask = masks[m].words[w];
      counts[m].genotype[0] += std::popcount(homozygous1 & mask);
      counts[m].genotype[1] += std::popcount(heterozygous & mask);
      counts[m].genotype[2] += std::popcount(homozygous2 & mask);
    }
  }
}

void AddMissingCalls(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const SampleMask& mask,
                     std::int32_t* missing) {
  for (std::size_t w = 0; w < mask.words.size(); ++w) {
    const std::uint64_t word = WordAt(bytes, bytesPerSnp, w);
    // Missing calls are rare: a word without one costs a test.
    std::uint64_t found = word & ~(word >> 1) & kLowBits & mask.words[w];
    while (found != 0) {
      missing[w * 32 + static_cast<std::size_t>(std::countr_zero(found)) / 2] += 1;
      found &= found - 1;
    }
  }
}

}  // namespace pairscreen
