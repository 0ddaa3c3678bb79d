/*
 * Counts set bits in words and planes in two ways: single planes by arithmetic alone, the AND of
 * two planes through a table of 16-bit values. BuildPopCountTable must run before BitCountByTable
 * or PlaneAndBitCount, which otherwise read zeros.
 */
#include <array>

#include "store/bit_count.h"

namespace pairscreen {
namespace {
// Counts of set bits of every 16-bit value; filled once per run.
std::array<std::uint8_t, 65536> popCountTable;
}  // namespace

std::int32_t BitCountSwar(Word x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  x = x + (x >> 8);
  x = x + (x >> 16);
  // Only the low byte holds the full sum, and 64 needs seven bits, so the mask drops the partial
  // sums above it.
  return static_cast<std::int32_t>((x + (x >> 32)) & 0x7F);
}

void BuildPopCountTable() {
  for (std::uint32_t v = 0; v < 65536; ++v) {
    popCountTable[v] = static_cast<std::uint8_t>(BitCountSwar(v));
  }
}

std::int32_t BitCountByTable(Word x) {
  return popCountTable[x & 0xFFFF] + popCountTable[(x >> 16) & 0xFFFF] +
         popCountTable[(x >> 32) & 0xFFFF] + popCountTable[x >> 48];
}

std::int32_t PlaneBitCount(const Word* words, std::int32_t wordCount) {
  std::int32_t sum = 0;
  for (std::int32_t w = 0; w < wordCount; ++w) sum += BitCountSwar(words[w]);
  return sum;
}

std::int32_t PlaneAndBitCount(const Word* wordsA, const Word* wordsB, std::int32_t wordCount) {
  std::int32_t sum = 0;
  for (std::int32_t w = 0; w < wordCount; ++w) sum += BitCountByTable(wordsA[w] & wordsB[w]);
  return sum;
}

}  // namespace pairscreen
