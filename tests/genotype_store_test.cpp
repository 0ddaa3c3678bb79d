// The genotype store: where each (SNP, genotype, group) plane stands, which bit a sample
// sets, and what the real loader leaves in the planes and the count tables built on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include <memory>

#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"
#include "formats/text/text_readers.h"
#include "report/console_log.h"
#include "store/arena_store.h"
#include "store/literal_store.h"
#include "test_support.h"

namespace pairscreen {
namespace {

using testing_support::ScratchDir;

// The examples follow index = 6s + 2g + k: SNP 4, genotype 2, group 0 gives 24 + 4 + 0 = 28.
TEST(GenotypeStoreTest, PlaneIndexExamples) {
  const struct {
    std::int64_t s, g, k, index;
  } cases[] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 2, 1, 5}, {1, 0, 0, 6}, {4, 2, 0, 28}, {10, 1, 1, 63}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlaneIndex(c.s, c.g, c.k), c.index) << c.s << ", " << c.g << ", " << c.k;
  }
  // The two groups of a genotype stand side by side, so the parity of an index tells the group.
  // The next test relies on this to pick a plane's word count.
  for (std::int64_t s = 0; s < 20; ++s) {
    for (std::int64_t g = 0; g < 3; ++g) {
      EXPECT_EQ(PlaneIndex(s, g, 1), PlaneIndex(s, g, 0) + 1);
    }
  }
}

TEST(GenotypeStoreTest, SetGenotypeBitSetsOneBitOfOnePlane) {
  GenotypePlanes planes;
  // Six SNPs with three genotypes and two groups make the 36 planes; case planes have 2 words and
  // control planes 3.
  CreateGenotypePlanes(planes, 6, 2, 3);
  ASSERT_EQ(planes.plane.size(), 36u);
  SetGenotypeBit(planes, 4, 2, kCaseGroup, 70);
  for (std::size_t index = 0; index < planes.plane.size(); ++index) {
    const std::int32_t words = index % 2 == 0 ? 2 : 3;
    for (std::int32_t w = 0; w < words; ++w) {
      // Sample 70 falls in word 70 / 64 = 1 at bit 70 % 64 = 6. All other words of all planes must
      // still be zero, so a stray write shows up too.
      const Word expected = index == 28 && w == 1 ? Word{1} << 6 : 0;
      EXPECT_EQ(planes.plane[index][w], expected) << "plane " << index << " word " << w;
    }
  }
  EXPECT_EQ(GetPlane(planes, 4, 2, kCaseGroup), planes.plane[28]);
  ReleaseGenotypePlanes(planes);
}

// Rows stored in batches of every length, in any order of samples and groups, set exactly
// the bits of their genotypes 0 and 1, whether or not their words are marked shared.
TEST(GenotypeStoreTest, StoredRowsSetTheBitsOfTheirGenotypes) {
  constexpr std::int32_t kStoredSnps = 11;
  std::mt19937 random(7);
  // The sizes lie on both sides of a 64-bit word's end: 63 leaves one bit unused, 64 fills the
  // word and 65 needs a second one.
  for (const std::int32_t groupSize : {1, 63, 64, 65, 200}) {
    SCOPED_TRACE("group size " + std::to_string(groupSize));
    // The second group is three samples larger, so mixing up the groups' sizes or planes can be
    // noticed.
    ArenaStore store(kStoredSnps, groupSize, groupSize + 3);
    struct Row {
      RowSlot slot;
      std::vector<std::uint8_t> codes;
    };
    std::vector<Row> rows;
    for (int k = 0; k < 2; ++k) {
      for (std::int32_t i = 0; i < groupSize + 3 * k; ++i) {
        // The slot holds the group, the sample's place within that group and a random mark for
        // shared words, which must not alter the stored bits.
        Row row{RowSlot{k, i, random() % 2 == 0}, {}};
        for (std::int32_t s = 0; s < kStoredSnps; ++s) row.codes.push_back(static_cast<std::uint8_t>(random() % 3));
        rows.push_back(row);
      }
    }
    // Sorted by sample within each group half of the time, as the reader stores them.
    std::shuffle(rows.begin(), rows.end(), random);
    // Sizes 1, 63 and 65 are sorted, while 64 and 200 stay shuffled. The comparison looks at the
    // sample alone, so rows of both groups remain mixed within a batch.
    if (groupSize % 2 == 1) {
      std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.slot.sample < y.slot.sample; });
    }
    for (std::size_t first = 0; first < rows.size();) {
      // Batches hold 1 to 70 rows, or fewer when the rows run out, so some can exceed the 64
      // samples of one word.
      const std::size_t count = std::min<std::size_t>(rows.size() - first, 1 + random() % 70);
      std::vector<std::uint8_t> codes;
      std::vector<RowSlot> slots;
      for (std::size_t r = first; r < first + count; ++r) {
        // Skips the codes of SNPs 0 and 1, so each row adds 9 codes and the batch's first code
        // belongs to SNP 2.
        codes.insert(codes.end(), rows[r].codes.begin() + 2, rows[r].codes.end());
        slots.push_back(rows[r].slot);
      }
      // SNPs 2 onwards: a batch need not start at SNP 0.
      store.StoreRows(RowBatch{2, kStoredSnps - 2, static_cast<std::int32_t>(count), codes.data(), slots.data()});
      first += count;
    }
    for (const Row& row : rows) {
      for (std::int32_t s = 0; s < kStoredSnps; ++s) {
        for (int g = 0; g < 2; ++g) {
          const Word word = store.arena().plane(s, g, row.slot.group)[row.slot.sample / 64];
          // SNPs 0 and 1 were never handed over and must stay clear. Genotype 2 shows as a clear
          // bit in both planes tested here.
          const bool expected = s >= 2 && row.codes[s] == g;
          ASSERT_EQ((word >> (row.slot.sample % 64)) & 1, expected ? 1u : 0u)
              << "SNP " << s << " genotype " << g << " group " << row.slot.group << " sample " << row.slot.sample;
        }
      }
    }
  }
}

// ---- The loader on a generated data set --------------------------------------------------

constexpr std::int32_t kSamples = 203;
// SNPs 0 to 3 go to the first file and 4 to 8 to the second, so SNP 2 and its copy, SNP 6, come
// from different files.
constexpr std::int32_t kFirstFileSnps = 4;
constexpr std::int32_t kSnps = 9;
constexpr std::int32_t kCopyOf2 = 6;         // SNP 6 repeats SNP 2's column
constexpr std::int32_t kWithoutGenotype2 = 7;  // SNP 7 holds genotypes 0 and 1 only

// Draws a table in memory, writes it as two data files and loads these with the real reader. The
// expected groups and sample positions are worked out from the drawn table and not from the store,
// so the tests compare two separate results.
class LoadedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildPopCountTable();
    std::mt19937 random(99);
    phenotype_.resize(kSamples);
    genotype_.assign(kSnps, std::vector<int>(kSamples));
    for (std::int32_t r = 0; r < kSamples; ++r) {
      phenotype_[r] = random() % 5 < 2 ? 1 : 0;
      for (std::int32_t s = 0; s < kSnps; ++s) genotype_[s][r] = static_cast<int>(random() % 3);
      // Overwrites a value already drawn, so the special columns do not shift the random numbers
      // of the others.
      genotype_[kCopyOf2][r] = genotype_[2][r];
      // Turns 2 into 0 and leaves 0 and 1 alone.
      genotype_[kWithoutGenotype2][r] %= 2;
    }
    for (std::int32_t r = 0; r < kSamples; ++r) {
      const int group = phenotype_[r] != 0 ? 0 : 1;
      groupOf_.push_back(group);
      // A sample's position counts the earlier rows of its own group: phenotypes 1, 0, 1 get
      // positions 0, 0, 1. After the loop the counters hold the group sizes.
      sampleOf_.push_back(groupSize_[group]++);
    }
    std::string first, second;
    for (std::int32_t r = 0; r < kSamples; ++r) {
      // Both files carry the same phenotype in each row, as they describe the same samples.
      first += std::to_string(phenotype_[r]);
      second += std::to_string(phenotype_[r]);
      for (std::int32_t s = 0; s < kSnps; ++s) {
        std::string& line = s < kFirstFileSnps ? first : second;
        line.push_back(' ');
        line.push_back(static_cast<char>('0' + genotype_[s][r]));
      }
      first += "\n";
      second += "\n";
    }
    dir_.Write("first.txt", first);
    dir_.Write("second.txt", second);
    dir_.Write("list.txt", (dir_ / "first.txt").string() + "\n" + (dir_ / "second.txt").string() + "\n");

    const std::string listName = (dir_ / "list.txt").string();
    SilentRunLog log;
    StreamingTextReader reader(listName);
    // The shape has to be read first, because its group sizes determine the store that Load then
    // fills.
    dataset_ = reader.ReadShape(log);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a store
    // of the wrong shape.
    ASSERT_EQ(dataset_.n, kSamples);
    ASSERT_EQ(dataset_.p, kSnps);
    ASSERT_EQ(dataset_.ncase, groupSize_[0]);
    ASSERT_EQ(dataset_.nctrl, groupSize_[1]);
    store_ = std::make_unique<LiteralStore>(kSnps, dataset_.ncase, dataset_.nctrl);
    reader.Load(*store_, log);
  }

  bool Bit(std::int32_t s, std::int32_t g, std::int32_t k, std::int32_t i) const {
    // Word i / 64 holds sample i at bit i % 64, counted from the lowest bit.
    return (GetPlane(planes(), s, g, k)[i / 64] >> (i % 64)) & 1;
  }

  ScratchDir dir_;
  std::vector<int> phenotype_;
  std::vector<std::vector<int>> genotype_;  // [snp][row]
  std::vector<int> groupOf_, sampleOf_;     // per row
  std::int32_t groupSize_[2] = {0, 0};
  Dataset dataset_;
  // Held by pointer because it can only be built once the group sizes are known.
  std::unique_ptr<LiteralStore> store_;
  const GenotypePlanes& planes() const { return store_->planes(); }
};

TEST_F(LoadedStoreTest, PlanesPartitionEachGroupsSamples) {
  // Rounds up to whole words: 64 samples need one word, 65 need two.
  ASSERT_EQ(dataset_.nLongIntcase(), (groupSize_[0] + 63) / 64);
  ASSERT_EQ(dataset_.nLongIntctrl(), (groupSize_[1] + 63) / 64);
  for (std::int32_t s = 0; s < kSnps; ++s) {
    for (std::int32_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(::testing::Message() << "SNP " << s << " group " << k);
      const std::int32_t words = PlaneWords(planes(), k);
      for (std::int32_t w = 0; w < words; ++w) {
        const Word* p0 = GetPlane(planes(), s, 0, k);
        const Word* p1 = GetPlane(planes(), s, 1, k);
        const Word* p2 = GetPlane(planes(), s, 2, k);
        const std::int32_t bitsInWord = std::min(64, groupSize_[k] - 64 * w);
        // Marks the bits that stand for samples: a last word with 6 samples gives 0x3F. A full
        // word is handled apart because shifting a 64-bit value by 64 is undefined.
        const Word firstBits = bitsInWord == 64 ? ~Word{0} : (Word{1} << bitsInWord) - 1;
        // The union must equal the mask exactly, so each sample has a genotype and the unused bits
        // are zero. The three checks below rule out two genotypes for one sample.
        EXPECT_EQ(p0[w] | p1[w] | p2[w], firstBits) << "word " << w;
        EXPECT_EQ(p0[w] & p1[w], 0u) << "word " << w;
        EXPECT_EQ(p0[w] & p2[w], 0u) << "word " << w;
        EXPECT_EQ(p1[w] & p2[w], 0u) << "word " << w;
      }
    }
  }
}

TEST_F(LoadedStoreTest, EachSampleSetsTheBitOfItsGenotype) {
  for (std::int32_t s = 0; s < kSnps; ++s) {
    for (std::int32_t r = 0; r < kSamples; ++r) {
      for (std::int32_t g = 0; g < 3; ++g) {
        // Testing all three genotypes checks the two bits that must be clear as well as the one
        // that must be set.
        ASSERT_EQ(Bit(s, g, groupOf_[r], sampleOf_[r]), genotype_[s][r] == g)
            << "SNP " << s << " row " << r << " genotype " << g;
      }
    }
  }
}

TEST_F(LoadedStoreTest, CountTablesMatchTheData) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(kGenotypeCountsSize) * kSnps);
  FillGenotypeCounts(planes(), kSnps, dataset_.nLongIntcase(), dataset_.nLongIntctrl(), counts.data());
  for (std::int32_t s = 0; s < kSnps; ++s) {
    std::int32_t expected[kGenotypeCountsSize] = {};
    for (std::int32_t r = 0; r < kSamples; ++r) {
      ++expected[genotype_[s][r]];
      // Entries 0 to 2 count a genotype over both groups, and the entries after them split it by
      // group: genotype 2 in group 1 is entry 3 + 4 + 1 = 8.
      ++expected[3 + 2 * genotype_[s][r] + groupOf_[r]];
    }
    for (int c = 0; c < kGenotypeCountsSize; ++c) {
      EXPECT_EQ(counts[kGenotypeCountsSize * s + c], expected[c]) << "SNP " << s << " entry " << c;
    }
  }
  EXPECT_EQ(counts[kGenotypeCountsSize * kWithoutGenotype2 + 2], 0);

  for (std::int32_t a = 0; a < kSnps; ++a) {
    for (std::int32_t b = a + 1; b < kSnps; ++b) {
      SCOPED_TRACE(::testing::Message() << "pair " << a << ", " << b);
      std::int32_t table[kPairTableSize];
      // Takes the genotype counts as input, so they have to be filled before the first pair.
      FillPairTable(planes(), dataset_.nLongIntcase(), dataset_.nLongIntctrl(), table, a, b, counts.data());
      std::int32_t expected[kPairTableSize] = {};
      for (std::int32_t r = 0; r < kSamples; ++r) {
        ++expected[PairCell(groupOf_[r], genotype_[a][r], genotype_[b][r])];
      }
      const std::int32_t* countsA = counts.data() + kGenotypeCountsSize * a;
      const std::int32_t* countsB = counts.data() + kGenotypeCountsSize * b;
      for (int k = 0; k < 2; ++k) {
        std::int32_t block = 0;
        for (int i = 0; i < 3; ++i) {
          std::int32_t rowSum = 0, columnSum = 0;
          for (int j = 0; j < 3; ++j) {
            const std::int32_t cell = table[PairCell(k, i, j)];
            EXPECT_GE(cell, 0);
            EXPECT_EQ(cell, expected[PairCell(k, i, j)]) << "cell " << k << i << j;
            // The two columns are identical, so no sample can have different genotypes and
            // everything off the diagonal is zero.
            if (a == 2 && b == kCopyOf2 && i != j) {
              EXPECT_EQ(cell, 0) << "cell " << k << i << j;
            }
            block += cell;
            rowSum += cell;
            // With the indices swapped, the inner loop also sums column i, which is genotype i of
            // SNP b.
            columnSum += table[PairCell(k, j, i)];
          }
          EXPECT_EQ(rowSum, countsA[GenotypeCountPosition(i, k)]);
          EXPECT_EQ(columnSum, countsB[GenotypeCountPosition(i, k)]);
        }
        // The nine cells of a group count each of its samples once.
        EXPECT_EQ(block, groupSize_[k]);
      }
    }
  }
}

}  // namespace
}  // namespace pairscreen
