// Every counting kernel this CPU can run must give, for every pair in a tile, exactly the
// eight AND-bit-counts of the literal per-plane count, whatever the plane sizes and bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "screen/fast/kernels/pair_kernels.h"
#include "screen/pair_screener.h"
#include "store/bit_count.h"
#include "store/count_tables.h"
#include "store/genotype_planes.h"
#include "store/plane_arena.h"

namespace pairscreen {
namespace {

// Every kernel name the program knows; those this CPU lacks are skipped.
constexpr std::string_view kKernelNames[] = {"avx512vpopcnt", "avx512vpopcnt-ymm", "avx512bw",
                                             "avx2",          "popcnt",            "generic"};

constexpr std::int32_t kSnps = 12;
constexpr std::int32_t kSentinel = -7;

enum class Pattern { kZero, kAllOnes, kSingleBits, kRandom };

std::string PatternName(Pattern pattern) {
  switch (pattern) {
    case Pattern::kZero: return "zero";
    case Pattern::kAllOnes: return "all-ones";
    case Pattern::kSingleBits: return "single-bits";
    case Pattern::kRandom: return "random";
  }
  return "?";
}

bool IsAvailable(std::string_view name) {
  for (const PairCountKernel& kernel : AvailablePairCountKernels()) {
    if (kernel.name == name) return true;
  }
  return false;
}

// Samples in a group of `words` words; often short of a full last word, so that the
// all-ones and single-bit patterns also probe a partly used word.
std::int32_t GroupSamples(std::int32_t words) {
  return words == 0 ? 0 : 64 * words - (words % 4) * 15;
}

void SetBit(Word* plane, std::int32_t i) { plane[i / 64] |= Word{1} << (i % 64); }

// Fills the valid samples of one plane; padding words stay zero.
void FillPlane(Word* plane, std::int32_t samples, Pattern pattern, std::mt19937_64& rng) {
  const std::int32_t words = (samples + 63) / 64;
  switch (pattern) {
    case Pattern::kZero:
      break;
    case Pattern::kAllOnes:
      for (std::int32_t i = 0; i < samples; ++i) SetBit(plane, i);
      break;
    case Pattern::kSingleBits: {
      if (samples == 0) break;
      // Few candidate positions, so that planes of different SNPs often share their bit.
      const std::int32_t candidates[] = {0, 63 % samples, 64 % samples, samples / 2,
                                         samples - 1};
      SetBit(plane, candidates[rng() % 5]);
      break;
    }
    case Pattern::kRandom: {
      // Densities of about 1/4, 1/2 and 3/4 in turn.
      const int density = static_cast<int>(rng() % 3);
      for (std::int32_t w = 0; w < words; ++w) {
        const Word x = rng();
        const Word y = rng();
        plane[w] = density == 0 ? (x & y) : density == 1 ? x : (x | y);
      }
      if (samples % 64 != 0) plane[words - 1] &= (Word{1} << (samples % 64)) - 1;
      break;
    }
  }
}

PlaneArena MakeArena(std::int32_t caseWords, std::int32_t controlWords, Pattern pattern,
                     std::uint64_t seed) {
  PlaneArena arena(kSnps, caseWords, controlWords);
  std::mt19937_64 rng(seed);
  for (std::int32_t s = 0; s < kSnps; ++s) {
    for (int g = 0; g < 2; ++g) {
      FillPlane(arena.plane(s, g, kCaseGroup), GroupSamples(caseWords), pattern, rng);
      FillPlane(arena.plane(s, g, kControlGroup), GroupSamples(controlWords), pattern, rng);
    }
  }
  return arena;
}

// The eight counts of pair (a, b) by literal per-plane AND and table count.
std::vector<std::int32_t> LiteralCounts(const PlaneArena& arena, std::int32_t a, std::int32_t b) {
  std::vector<std::int32_t> counts;
  for (int k : {kCaseGroup, kControlGroup}) {
    const std::int32_t words = k == kCaseGroup ? arena.nLongIntcase() : arena.nLongIntctrl();
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        counts.push_back(PlaneAndBitCount(arena.plane(a, i, k), arena.plane(b, j, k), words));
      }
    }
  }
  return counts;
}

// Runs the active kernel on one tile and checks every count and that nothing beyond the
// tile's last entry is written.
void ExpectTileMatchesLiteral(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin,
                              std::int32_t bEnd) {
  SCOPED_TRACE("a " + std::to_string(a) + ", tile [" + std::to_string(bBegin) + ", " +
               std::to_string(bEnd) + ")");
  const std::int32_t partners = bEnd - bBegin;
  std::vector<std::int32_t> counts(kCountedCells * (partners + 1), kSentinel);
  ActivePairCountKernel().countTile(arena, a, bBegin, bEnd, counts.data());
  for (std::int32_t b = bBegin; b < bEnd; ++b) {
    const std::vector<std::int32_t> expected = LiteralCounts(arena, a, b);
    for (int c = 0; c < kCountedCells; ++c) {
      EXPECT_EQ(counts[kCountedCells * (b - bBegin) + c], expected[c])
          << "partner " << b << ", cell " << c;
    }
  }
  for (int c = 0; c < kCountedCells; ++c) {
    EXPECT_EQ(counts[kCountedCells * partners + c], kSentinel) << "written past the tile";
  }
}

struct PlaneWords {
  std::int32_t caseWords;
  std::int32_t controlWords;
};

// Word counts 0 to 40 and some large ones, for cases and controls independently: each size
// alone in the cases, alone in the controls, and paired with a different control size.
std::vector<PlaneWords> SizesToTry() {
  std::vector<std::int32_t> sizes;
  for (std::int32_t w = 0; w <= 40; ++w) sizes.push_back(w);
  for (std::int32_t w : {100, 313, 800}) sizes.push_back(w);
  std::vector<PlaneWords> result;
  const std::size_t n = sizes.size();
  for (std::size_t i = 0; i < n; ++i) {
    result.push_back({sizes[i], 0});
    result.push_back({0, sizes[i]});
    result.push_back({sizes[i], sizes[(7 * i + 5) % n]});
  }
  return result;
}

class PairKernelTest : public testing::TestWithParam<std::string_view> {
 protected:
  static void SetUpTestSuite() { BuildPopCountTable(); }

  void SetUp() override {
    if (!IsAvailable(GetParam())) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    ASSERT_TRUE(ForcePairCountKernel(GetParam()));
    ASSERT_EQ(ActivePairCountKernel().name, GetParam());
  }
};

TEST_P(PairKernelTest, MatchesLiteralCountsForEverySizeAndPattern) {
  struct Tile {
    std::int32_t a, bBegin, bEnd;
  };
  // Whole range (a inside its own tile), odd lengths, a single partner, and a tail.
  const Tile tiles[] = {{0, 0, kSnps}, {7, 1, kSnps - 1}, {7, 3, 4}, {0, 5, kSnps}};
  std::uint64_t seed = 1;
  for (const PlaneWords& words : SizesToTry()) {
    for (Pattern pattern :
         {Pattern::kZero, Pattern::kAllOnes, Pattern::kSingleBits, Pattern::kRandom}) {
      SCOPED_TRACE("case words " + std::to_string(words.caseWords) + ", control words " +
                   std::to_string(words.controlWords) + ", " + PatternName(pattern));
      const PlaneArena arena = MakeArena(words.caseWords, words.controlWords, pattern, seed++);
      for (const Tile& tile : tiles) {
        ExpectTileMatchesLiteral(arena, tile.a, tile.bBegin, tile.bEnd);
      }
      // One broken size floods the log otherwise; the trace names the first.
      if (HasFailure()) return;
    }
  }
}

TEST_P(PairKernelTest, MatchesLiteralCountsForEveryTileStartAndLength) {
  const PlaneWords sizes[] = {{13, 9}, {16, 40}, {0, 27}};
  for (const PlaneWords& words : sizes) {
    SCOPED_TRACE("case words " + std::to_string(words.caseWords) + ", control words " +
                 std::to_string(words.controlWords));
    const PlaneArena arena = MakeArena(words.caseWords, words.controlWords, Pattern::kRandom, 99);
    for (std::int32_t a : {0, 5, kSnps - 1}) {
      for (std::int32_t bBegin = 0; bBegin <= kSnps; ++bBegin) {
        for (std::int32_t bEnd = bBegin; bEnd <= kSnps; ++bEnd) {
          ExpectTileMatchesLiteral(arena, a, bBegin, bEnd);
        }
      }
    }
  }
}

TEST_P(PairKernelTest, EmptyTileWritesNothing) {
  const PlaneArena arena = MakeArena(5, 3, Pattern::kAllOnes, 3);
  for (std::int32_t b : {0, 4, kSnps}) {
    std::vector<std::int32_t> counts(kCountedCells, kSentinel);
    ActivePairCountKernel().countTile(arena, 2, b, b, counts.data());
    EXPECT_EQ(counts, std::vector<std::int32_t>(kCountedCells, kSentinel)) << "at b " << b;
  }
}

// ---- Three planes per group (missing calls) ------------------------------------------

// Assigns each sample of a group one genotype plane, or none (no call), as a decoded
// fileset does: about one sample in five has no call; SNPs 4 and 9 have none at all, and
// SNPs 3 and 8 call every sample genotype 0, so that their pair fills whole planes (the
// largest count a narrow lane must hold).
void FillCallPlanes(PlaneArena& arena, std::int32_t s, int k, std::int32_t samples, std::mt19937_64& rng) {
  for (std::int32_t i = 0; i < samples; ++i) {
    if (s % 5 == 3) {
      SetBit(arena.plane(s, 0, k), i);
    } else if (s % 5 != 4 && rng() % 5 != 0) {
      SetBit(arena.plane(s, static_cast<int>(rng() % 3), k), i);
    }
  }
}

PlaneArena MakeCallArena(std::int32_t caseWords, std::int32_t controlWords, std::uint64_t seed) {
  PlaneArena arena(kSnps, caseWords, controlWords, 3);
  std::mt19937_64 rng(seed);
  for (std::int32_t s = 0; s < kSnps; ++s) {
    FillCallPlanes(arena, s, kCaseGroup, GroupSamples(caseWords), rng);
    FillCallPlanes(arena, s, kControlGroup, GroupSamples(controlWords), rng);
  }
  return arena;
}

// The genotype of sample i of group k, or -1 for no call, read bit by bit.
int CallOf(const PlaneArena& arena, std::int32_t s, int k, std::int32_t i) {
  for (int g = 0; g < 3; ++g) {
    if ((arena.plane(s, g, k)[i / 64] >> (i % 64)) & 1) return g;
  }
  return -1;
}

// counts[12 k + 3 i + j] of pair (a, b), sample by sample over the samples called for both.
std::vector<std::int32_t> ScalarCellCounts(const PlaneArena& arena, std::int32_t a, std::int32_t b) {
  std::vector<std::int32_t> counts(kCountedCellsWithCalls, 0);
  for (int k : {kCaseGroup, kControlGroup}) {
    const std::int32_t words = k == kCaseGroup ? arena.nLongIntcase() : arena.nLongIntctrl();
    for (std::int32_t i = 0; i < 64 * words; ++i) {
      const int x = CallOf(arena, a, k, i);
      const int y = CallOf(arena, b, k, i);
      if (x >= 0 && y >= 0) ++counts[12 * k + 3 * x + y];
    }
  }
  return counts;
}

void ExpectTile3MatchesScalar(const PlaneArena& arena, std::int32_t a, std::int32_t bBegin, std::int32_t bEnd) {
  SCOPED_TRACE("a " + std::to_string(a) + ", tile [" + std::to_string(bBegin) + ", " + std::to_string(bEnd) + ")");
  const std::int32_t partners = bEnd - bBegin;
  std::vector<std::int32_t> counts(kCountedCellsWithCalls * (partners + 1), kSentinel);
  ActivePairCountKernel().countTile3(arena, a, bBegin, bEnd, counts.data());
  for (std::int32_t b = bBegin; b < bEnd; ++b) {
    const std::vector<std::int32_t> expected = ScalarCellCounts(arena, a, b);
    for (int k = 0; k < 2; ++k) {
      // Slots 9 to 11 of each group hold no cell.
      for (int c = 0; c < 9; ++c) {
        const int slot = 12 * k + c;
        EXPECT_EQ(counts[kCountedCellsWithCalls * (b - bBegin) + slot], expected[slot])
            << "partner " << b << ", group " << k << ", cell (" << c / 3 << ", " << c % 3 << ")";
      }
    }
  }
  for (int c = 0; c < kCountedCellsWithCalls; ++c) {
    EXPECT_EQ(counts[kCountedCellsWithCalls * partners + c], kSentinel) << "written past the tile";
  }
}

TEST_P(PairKernelTest, ThreePlaneCountsMatchAScalarCountOfTheCalledSamples) {
  struct Tile {
    std::int32_t a, bBegin, bEnd;
  };
  // Whole range, odd lengths (the kernels count partners two at a time), one partner, a tail.
  const Tile tiles[] = {{0, 0, kSnps}, {8, 1, kSnps - 1}, {4, 3, 4}, {3, 5, kSnps}, {9, 2, 5}};
  std::uint64_t seed = 1000;
  for (const PlaneWords& words : SizesToTry()) {
    SCOPED_TRACE("case words " + std::to_string(words.caseWords) + ", control words " +
                 std::to_string(words.controlWords));
    const PlaneArena arena = MakeCallArena(words.caseWords, words.controlWords, seed++);
    for (const Tile& tile : tiles) ExpectTile3MatchesScalar(arena, tile.a, tile.bBegin, tile.bEnd);
    if (HasFailure()) return;
  }
}

TEST_P(PairKernelTest, SampleTestMatchesInSampleForEveryRunLength) {
  const PairCountKernel* kernel = nullptr;
  for (const PairCountKernel& k : AvailablePairCountKernels()) {
    if (k.name == GetParam()) kernel = &k;
  }
  ASSERT_NE(kernel, nullptr);
  std::mt19937_64 rng(271828);
  // Thresholds from none to all, and row keys whose sums wrap past 2^64.
  const std::uint64_t belows[] = {0, 1, std::uint64_t{1} << 52, std::uint64_t{1} << 63, ~std::uint64_t{0}};
  std::vector<std::uint64_t> keys(64 + 8);
  for (int round = 0; round < 200; ++round) {
    for (std::uint64_t& key : keys) key = round % 4 == 0 ? PairSamplingKey(static_cast<std::int32_t>(rng() % 1000)) : rng();
    const std::uint64_t rowKey = round % 3 == 0 ? ~std::uint64_t{0} - rng() % 1000 : rng();
    // Some partners' sums land exactly on the threshold.
    const std::uint64_t below = round % 6 == 5 ? rowKey + keys[round % 64] : belows[round % 5];
    for (std::int32_t partners = 1; partners <= 64; ++partners) {
      const std::uint64_t sampled = kernel->sampleRun(keys.data(), partners, rowKey, below);
      for (std::int32_t l = 0; l < 64; ++l) {
        const bool expected = l < partners && InSample(rowKey, keys[l], below);
        ASSERT_EQ(((sampled >> l) & 1) != 0, expected)
            << "round " << round << " partners " << partners << " lane " << l;
      }
    }
  }
}

// Counted range by range and summed, the counts are those of the whole planes, for ranges
// of every size the split makes (one vector per plane and range up to the whole planes).
TEST_P(PairKernelTest, CountsOverSampleRangesSumToTheWholeCounts) {
  const PlaneWords sizes[] = {{40, 16}, {313, 800}, {0, 27}, {9, 0}};
  const std::int64_t cacheBytes[] = {1, 4096, 100000, std::int64_t{1} << 40};
  for (const PlaneWords& words : sizes) {
    for (int planes : {2, 3}) {
      const PlaneArena arena = planes == 2 ? MakeArena(words.caseWords, words.controlWords, Pattern::kRandom, 5)
                                           : MakeCallArena(words.caseWords, words.controlWords, 6);
      const int cells = planes == 2 ? kCountedCells : kCountedCellsWithCalls;
      for (std::int64_t bytes : cacheBytes) {
        SCOPED_TRACE("case words " + std::to_string(words.caseWords) + ", control words " +
                     std::to_string(words.controlWords) + ", " + std::to_string(planes) + " planes, " +
                     std::to_string(bytes) + " bytes");
        const std::vector<SampleRange> ranges = SampleRanges(arena, kSnps - 1, bytes);
        // The ranges cover each group's words once, in order, in whole vectors.
        std::int64_t caseEnd = 0, controlEnd = 0;
        for (const SampleRange& range : ranges) {
          EXPECT_EQ(range.caseWords.begin, caseEnd);
          EXPECT_EQ(range.controlWords.begin, controlEnd);
          EXPECT_EQ(range.caseWords.end % 8 + range.controlWords.end % 8, 0) << "not whole vectors";
          caseEnd = range.caseWords.end;
          controlEnd = range.controlWords.end;
        }
        EXPECT_EQ(caseEnd, arena.caseWords());
        EXPECT_EQ(controlEnd, arena.controlWords());
        if (bytes == 1 && words.caseWords + words.controlWords > 8) {
          EXPECT_GT(ranges.size(), 1u);
        }

        std::vector<std::int32_t> whole(static_cast<std::size_t>(cells) * kSnps, kSentinel);
        std::vector<std::int32_t> summed(whole.size(), 0);
        std::vector<std::int32_t> part(whole.size(), kSentinel);
        const PairCountKernel& kernel = ActivePairCountKernel();
        (planes == 2 ? kernel.countTile : kernel.countTile3)(arena, 0, 1, kSnps, whole.data());
        for (const SampleRange& range : ranges) {
          (planes == 2 ? kernel.countTileRange : kernel.countTile3Range)(arena, 0, 1, kSnps, range, part.data());
          for (std::size_t c = 0; c < static_cast<std::size_t>(cells) * (kSnps - 1); ++c) summed[c] += part[c];
        }
        for (std::size_t c = 0; c < static_cast<std::size_t>(cells) * (kSnps - 1); ++c) {
          ASSERT_EQ(summed[c], whole[c]) << "count " << c;
        }
        // And the whole counts are the literal ones.
        if (planes == 2) {
          ExpectTileMatchesLiteral(arena, 0, 1, kSnps);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, PairKernelTest, testing::ValuesIn(kKernelNames),
                         [](const testing::TestParamInfo<std::string_view>& info) {
                           std::string name(info.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(PairKernelChoiceTest, AvailableKernelsAreKnownDistinctAndEndWithTheGenericOne) {
  const auto available = AvailablePairCountKernels();
  ASSERT_FALSE(available.empty());
  EXPECT_EQ(available.back().name, "generic");
  for (std::size_t i = 0; i < available.size(); ++i) {
    bool known = false;
    for (std::string_view name : kKernelNames) known = known || name == available[i].name;
    EXPECT_TRUE(known) << available[i].name;
    EXPECT_NE(available[i].countTile, nullptr) << available[i].name;
    EXPECT_NE(available[i].countTile3, nullptr) << available[i].name;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(available[i].name, available[j].name);
  }
}

TEST(PairKernelChoiceTest, ForcingAcceptsExactlyTheAvailableNames) {
  struct Case {
    std::string_view name;
    bool accepted;
  };
  std::vector<Case> cases = {{"", false}, {"nonesuch", false}, {"AVX2", false}, {"avx2 ", false}};
  for (std::string_view name : kKernelNames) cases.push_back({name, IsAvailable(name)});
  for (const Case& c : cases) {
    const std::string_view before = ActivePairCountKernel().name;
    EXPECT_EQ(ForcePairCountKernel(c.name), c.accepted) << "'" << c.name << "'";
    EXPECT_EQ(ActivePairCountKernel().name, c.accepted ? c.name : before) << "'" << c.name << "'";
  }
}

}  // namespace
}  // namespace pairscreen
