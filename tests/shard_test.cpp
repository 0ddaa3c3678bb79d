// Shards: the plan cut into balanced rectangles of SNP blocks, shards screened apart and
// merged, which must give the files of one whole run byte for byte; and every fault of a
// set of shard files refused before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exec/tile_partition.h"
#include "share_support.h"

namespace {

namespace fs = std::filesystem;
using share_testing::DataSetCase;
using share_testing::Results;
using share_testing::With;
using share_testing::Workspace;
using testing_support::RunProgram;
using testing_support::RunResult;

void Truncate(const fs::path& file, std::uintmax_t keep) { fs::resize_file(file, keep); }

// Runs --merge t in dir, expects it to fail with exit status 1, nothing on standard
// output, one line on standard error and the directory unchanged; returns that line.
std::string RefusedMergeLine(const fs::path& dir) {
  const auto before = testing_support::DirectorySnapshot(dir);
  const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, dir, {"--merge", "t"});
  EXPECT_EQ(merge.exitStatus, 1);
  EXPECT_EQ(merge.out, "");
  EXPECT_EQ(testing_support::DirectorySnapshot(dir), before);
  const auto lines = testing_support::SplitLines(merge.err);
  EXPECT_EQ(lines.size(), 1u) << merge.err;
  return lines.empty() ? std::string() : lines[0];
}

// ---- The partition ------------------------------------------------------------------------

struct PartitionCase {
  int p;
  int parts;
  double maxTouchedFraction;  // of the SNPs, by the part that touches most
};

class Partition : public testing::TestWithParam<PartitionCase> {};

TEST_P(Partition, CoversEveryTileOnceBalancedInPairsTouchingFewSnps) {
  const PartitionCase c = GetParam();
  const pairscreen::ScreenPlan plan(c.p);
  const auto parts = pairscreen::PartitionPlan(plan, c.parts);
  ASSERT_EQ(parts.size(), static_cast<std::size_t>(c.parts));
  std::vector<int> seen(static_cast<std::size_t>(plan.tileCount()), 0);
  std::vector<std::int64_t> pairs;
  for (const auto& part : parts) {
    ASSERT_TRUE(std::is_sorted(part.begin(), part.end()));
    std::int64_t sum = 0;
    std::vector<char> touched(static_cast<std::size_t>(c.p), 0);
    for (const std::int64_t index : part) {
      ++seen[index];
      const pairscreen::Tile tile = plan.TileAt(index);
      // Counted here pair by pair, and the SNPs each pair needs marked.
      for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
        for (std::int32_t b = std::max(tile.firstColumn, a + 1); b < tile.endColumn; ++b) {
          ++sum;
          touched[a] = touched[b] = 1;
        }
      }
    }
    pairs.push_back(sum);
    const double fraction = static_cast<double>(std::count(touched.begin(), touched.end(), 1)) / c.p;
    EXPECT_LE(fraction, c.maxTouchedFraction);
    // The spans a shard loads hold every SNP its pairs need.
    std::vector<char> held(static_cast<std::size_t>(c.p), 0);
    for (const auto& span : pairscreen::SnpsTouched(plan, part)) std::fill(held.begin() + span.first, held.begin() + span.end, 1);
    for (std::int32_t s = 0; s < c.p; ++s) {
      ASSERT_TRUE(held[s] || !touched[s]) << "SNP " << s;
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
  const double total = static_cast<double>(c.p) * (c.p - 1) / 2;
  for (const std::int64_t sum : pairs) {
    EXPECT_NEAR(static_cast<double>(sum) / (total / c.parts), 1.0, 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, Partition,
                         testing::Values(PartitionCase{20000, 16, 0.40}, PartitionCase{20000, 7, 0.60},
                                         PartitionCase{9000, 3, 0.85}, PartitionCase{6000, 32, 0.30},
                                         PartitionCase{20000, 1, 1.0}));

// ---- Merged shards against one whole run ---------------------------------------------------

class MergedShards : public testing::TestWithParam<DataSetCase> {};

TEST_P(MergedShards, GiveTheFilesOfOneWholeRun) {
  // A shard file is named by --out, so the whole run writes the tables too.
  DataSetCase data = GetParam();
  if (std::find(data.options.begin(), data.options.end(), "--out") == data.options.end()) {
    data.options = With(data.options, {"--out", "t"});
  }
  const auto expected = share_testing::WholeRun(data);
  const std::vector<std::string>& options = data.options;
  for (const int shards : {1, 2, 3, 7}) {
    SCOPED_TRACE("shards: " + std::to_string(shards));
    Workspace space(data);
    for (int k = 1; k <= shards; ++k) {
      const std::string threads = std::to_string(1 + k % 3);
      const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(),
                                         With(options, {"--threads", threads, "--shard", std::to_string(k) + "/" + std::to_string(shards)}));
      ASSERT_EQ(shard.exitStatus, 0) << shard.err;
    }
    const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), {"--merge", "t"});
    ASSERT_EQ(merge.exitStatus, 0) << merge.err;
    EXPECT_EQ(Results(space.dir.path(), space.inputs, merge.out), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(DataSets, MergedShards, testing::ValuesIn(share_testing::DataSetCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// The merge follows the hits up, reading the fileset again.
INSTANTIATE_TEST_SUITE_P(Covariates, MergedShards, testing::ValuesIn(share_testing::CovariateCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// A fileset changed after the shards were screened, or a covariate file gone, fails the
// merge with one line naming it, before it prints or writes anything.
TEST(MergedShards, RefuseAFilesetChangedSinceTheShards) {
  const DataSetCase data = share_testing::CovariateCases()[1];
  struct Change {
    const char* name;
    void (*apply)(const fs::path& dir);
    const char* faultyFile;
  };
  const Change changes[] = {
      {"a shorter .bed", [](const fs::path& dir) { Truncate(dir / "covar.bed", fs::file_size(dir / "covar.bed") - 1); },
       "covar"},
      {"no covariate file", [](const fs::path& dir) { fs::remove(dir / "covariates.txt"); }, "covariates.txt"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Workspace space(data);
    for (int k = 1; k <= 2; ++k) {
      const RunResult shard =
          RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--shard", std::to_string(k) + "/2"}));
      ASSERT_EQ(shard.exitStatus, 0) << shard.err;
    }
    change.apply(space.dir.path());
    // Refused before the merge prints the run's console log.
    const std::string line = RefusedMergeLine(space.dir.path());
    EXPECT_NE(line.find(change.faultyFile), std::string::npos) << line;
  }
}

// ---- Faults of the shard files --------------------------------------------------------------

struct Fault {
  std::string name;
  void (*apply)(const fs::path& dir);
  std::string faultyFile;  // named by the error line
  std::string reason;      // a part of the error line
};


const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"Missing", [](const fs::path& dir) { fs::remove(dir / "t.shard-2-of-3"); }, "t.shard-2-of-3", "missing"},
      {"Truncated", [](const fs::path& dir) { Truncate(dir / "t.shard-3-of-3", fs::file_size(dir / "t.shard-3-of-3") / 2); },
       "t.shard-3-of-3", "truncated"},
      {"Empty", [](const fs::path& dir) { Truncate(dir / "t.shard-1-of-3", 0); }, "t.shard-1-of-3", "truncated"},
      {"Damaged",
       [](const fs::path& dir) {
         std::string bytes = testing_support::ReadFile(dir / "t.shard-2-of-3");
         bytes[bytes.size() / 2] ^= 0x10;
         testing_support::WriteFile(dir / "t.shard-2-of-3", bytes);
       },
       "t.shard-2-of-3", "damaged"},
      {"OtherVersion",
       [](const fs::path& dir) {
         // A shard of an older layout: the version byte that ends the file's magic.
         std::string bytes = testing_support::ReadFile(dir / "t.shard-1-of-3");
         bytes[7] = '1';
         testing_support::WriteFile(dir / "t.shard-1-of-3", bytes);
       },
       "t.shard-1-of-3", "another version of pairscreen-mt"},
      {"Duplicated",
       [](const fs::path& dir) {
         fs::copy_file(dir / "t.shard-1-of-3", dir / "t.shard-3-of-3", fs::copy_options::overwrite_existing);
       },
       "t.shard-3-of-3", "holds shard 1 of 3, not 3 of 3"},
      {"Foreign",
       [](const fs::path& dir) {
         const RunResult other = RunProgram(PAIRSCREEN_MT_BIN, dir, {"--out", "other", "--top", "5", "--shard", "2/3"});
         if (other.exitStatus != 0) throw std::runtime_error(other.err);
         fs::rename(dir / "other.shard-2-of-3", dir / "t.shard-2-of-3");
       },
       "t.shard-2-of-3", "from another run"},
      {"OtherCount",
       [](const fs::path& dir) {
         const RunResult other = RunProgram(PAIRSCREEN_MT_BIN, dir, {"--out", "t", "--top", "12", "--shard", "1/2"});
         if (other.exitStatus != 0) throw std::runtime_error(other.err);
       },
       "t.shard-K-of-N", "shards of 2 and of 3 shards"},
  };
  return faults;
}

class MergeFault : public testing::TestWithParam<Fault> {};

TEST_P(MergeFault, IsRefusedWithOneLineAndNothingWritten) {
  const Fault fault = GetParam();
  Workspace space(share_testing::DataSetCases()[1]);
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(),
                                       {"--out", "t", "--top", "12", "--shard", std::to_string(k) + "/3"});
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
  }
  fault.apply(space.dir.path());
  const std::string line = RefusedMergeLine(space.dir.path());
  EXPECT_EQ(line.rfind(fault.faultyFile + ": ", 0), 0u) << line;
  EXPECT_NE(line.find(fault.reason), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Faults, MergeFault, testing::ValuesIn(Faults()),
                         [](const testing::TestParamInfo<Fault>& info) { return info.param.name; });

// ---- The command line ------------------------------------------------------------------------

TEST(ShardOption, RejectsSharesThatAreNotKOfN) {
  testing_support::ScratchDir dir;
  for (const std::string bad : {"0/3", "4/3", "3", "1/0", "a/b", "1/3x"}) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--out", "t", "--shard", bad});
    EXPECT_EQ(run.exitStatus, 2) << bad;
    EXPECT_NE(run.err.find("--shard"), std::string::npos) << run.err;
  }
  const RunResult noOut = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--shard", "1/2"});
  EXPECT_EQ(noOut.exitStatus, 2);
}

}  // namespace
