// Bit counting of single words and of whole planes: the SWAR count, the 16-bit table
// count and the plane sums built on them.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"

namespace pairscreen {
namespace {

class BitCountingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildPopCountTable(); }
};

struct WordCase {
  Word word;
  std::int32_t bits;
};

TEST_F(BitCountingTest, WordExamples) {
  const WordCase cases[] = {
      {0x0000000000000000ULL, 0},  {0xFFFFFFFFFFFFFFFFULL, 64}, {0x8000000000000000ULL, 1},
      {0x0000000000000001ULL, 1},  {0x5555555555555555ULL, 32}, {0xAAAAAAAAAAAAAAAAULL, 32},
      {0x00000000FFFFFFFFULL, 32}, {0xFFFFFFFF00000000ULL, 32}, {0x8001000000008001ULL, 4},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "word 0x" << c.word);
    EXPECT_EQ(BitCountSwar(c.word), c.bits);
    EXPECT_EQ(BitCountByTable(c.word), c.bits);
  }
}

// Each 16-bit value counted by the table, in every one of the four lanes of a word.
TEST_F(BitCountingTest, TableEntriesInEveryLane) {
  const WordCase entries[] = {{0x0000, 0}, {0xFFFF, 16}, {0x8001, 2}, {0x00FF, 8}, {0x1234, 5}};
  for (const WordCase& entry : entries) {
    for (int lane = 0; lane < 4; ++lane) {
      SCOPED_TRACE(::testing::Message() << std::hex << "entry 0x" << entry.word << " lane " << lane);
      EXPECT_EQ(BitCountByTable(entry.word << (16 * lane)), entry.bits);
    }
  }
}

TEST_F(BitCountingTest, TableAndSwarAgreeWithCompilerCountOnRandomWords) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    // Mix dense, sparse and plain random words.
    Word word = random();
    if (i % 3 == 1) word &= random() & random();
    if (i % 3 == 2) word |= random() | random();
    const std::int32_t expected = __builtin_popcountll(word);
    ASSERT_EQ(BitCountSwar(word), expected) << std::hex << word;
    ASSERT_EQ(BitCountByTable(word), expected) << std::hex << word;
  }
}

TEST_F(BitCountingTest, PlaneCountsOverNoWordsReadNothing) {
  EXPECT_EQ(PlaneBitCount(nullptr, 0), 0);
  EXPECT_EQ(PlaneAndBitCount(nullptr, nullptr, 0), 0);
}

TEST_F(BitCountingTest, PlaneCountsOverRandomPlanes) {
  std::mt19937_64 random(7);
  for (const std::int32_t words : {1, 2, 3, 7, 64, 1000}) {
    SCOPED_TRACE(::testing::Message() << words << " words");
    std::vector<Word> a(words), b(words);
    std::int32_t bitsA = 0, bitsAnd = 0;
    for (std::int32_t w = 0; w < words; ++w) {
      a[w] = random() & random();
      b[w] = random();
      bitsA += __builtin_popcountll(a[w]);
      bitsAnd += __builtin_popcountll(a[w] & b[w]);
    }
    EXPECT_EQ(PlaneBitCount(a.data(), words), bitsA);
    EXPECT_EQ(PlaneAndBitCount(a.data(), b.data(), words), bitsAnd);
    EXPECT_EQ(PlaneAndBitCount(a.data(), a.data(), words), PlaneBitCount(a.data(), words));
    // Only the first wordCount words are read.
    EXPECT_EQ(PlaneBitCount(a.data(), words - 1), bitsA - __builtin_popcountll(a[words - 1]));
  }
}

}  // namespace
}  // namespace pairscreen
