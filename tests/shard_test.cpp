// Shards: the plan cut into balanced parts of SNP blocks (rectangles, or sets of blocks
// far apart), shards screened apart and merged, which must give the files of one whole
// run byte for byte; and every fault of a set of shard files refused before anything is
// written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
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
                         testing::Values(PartitionCase{20000, 16, 0.33}, PartitionCase{20000, 7, 0.60},
                                         PartitionCase{9000, 3, 0.85}, PartitionCase{6000, 32, 0.30},
                                         PartitionCase{20000, 1, 1.0}));

// Sets A (a tenth of the SNPs) and B (a third, and half of A) drawn from p SNPs.
struct TwoSets {
  std::vector<char> inA, inB;
  std::vector<std::int32_t> a, b, every;
  explicit TwoSets(std::int32_t p) {
    testing_support::Rng rng(7);
    for (std::int32_t s = 0; s < p; ++s) {
      inA.push_back(rng.Below(10) == 0);
      inB.push_back(rng.Below(3) == 0 || (inA[s] && rng.Below(2) == 0));
      if (inA[s]) a.push_back(s);
      if (inB[s]) b.push_back(s);
      every.push_back(s);
    }
  }
};

// The pairs of each part of the plan of a scan, and each tile's parts counted in `seen`.
std::vector<std::int64_t> PairsOfParts(const pairscreen::ScreenPlan& plan, int partCount, std::vector<int>& seen,
                                       const std::function<void(std::int32_t, std::int32_t)>& pair) {
  seen.assign(static_cast<std::size_t>(plan.tileCount()), 0);
  std::vector<std::int64_t> sums;
  for (const auto& part : pairscreen::PartitionPlan(plan, partCount)) {
    std::int64_t sum = 0;
    for (const std::int64_t index : part) {
      ++seen[index];
      const pairscreen::Tile tile = plan.TileAt(index);
      for (std::int32_t r = tile.firstRow; r < tile.endRow; ++r) {
        for (std::int32_t c = std::max(tile.firstColumn, r + 1); c < tile.endColumn; ++c) {
          ++sum;
          if (pair) pair(r, c);
        }
      }
    }
    sums.push_back(sum);
  }
  return sums;
}

// The plan of a scan of two sets covers, over the tiles of its parts, each pair of one SNP
// of each set exactly once, as the pairs enumerated from the sets.
TEST(Partition, OfTwoSetsCoversEachPairOfTheSetsOnce) {
  constexpr int kSnps = 3000;
  const TwoSets sets(kSnps);
  for (const bool againstAll : {false, true}) {
    SCOPED_TRACE(againstAll ? "against all" : "against B");
    const pairscreen::PairScan scan = pairscreen::TwoSetScan(sets.a, againstAll ? sets.every : sets.b, "");
    std::vector<std::pair<std::int32_t, std::int32_t>> expected, covered;
    for (std::int32_t x = 0; x < kSnps; ++x) {
      for (std::int32_t y = x + 1; y < kSnps; ++y) {
        const bool bx = againstAll || sets.inB[x], by = againstAll || sets.inB[y];
        if ((sets.inA[x] && by) || (bx && sets.inA[y])) expected.emplace_back(x, y);
      }
    }
    std::vector<int> seen;
    PairsOfParts(pairscreen::ScreenPlan(scan, kSnps), 7, seen, [&](std::int32_t r, std::int32_t c) {
      covered.emplace_back(std::min(scan.SnpAt(r), scan.SnpAt(c)), std::max(scan.SnpAt(r), scan.SnpAt(c)));
    });
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(covered, expected);
  }
}

// ... and its parts hold nearly equal pairs, as those of the plan of every pair.
TEST(Partition, OfTwoSetsIsBalancedInPairs) {
  constexpr int kSnps = 40000;
  const TwoSets sets(kSnps);
  for (const bool againstAll : {false, true}) {
    for (const int partCount : {7, 16}) {
      SCOPED_TRACE(std::string(againstAll ? "against all" : "against B") + ", parts " + std::to_string(partCount));
      std::vector<int> seen;
      const std::vector<std::int64_t> sums = PairsOfParts(
          pairscreen::ScreenPlan(pairscreen::TwoSetScan(sets.a, againstAll ? sets.every : sets.b, ""), kSnps),
          partCount, seen, nullptr);
      double total = 0;
      for (const std::int64_t sum : sums) total += static_cast<double>(sum);
      for (const std::int64_t sum : sums) EXPECT_NEAR(static_cast<double>(sum) / (total / partCount), 1.0, 0.02);
    }
  }
}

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
    // The merged log is the whole run's but for its first notes: the shards it merged, and
    // the command line they were screened with (the shards' own, without --shard).
    std::map<std::string, std::string> results = Results(space.dir.path(), space.inputs, merge.out);
    std::string shardNames;
    for (int k = 1; k <= shards; ++k) {
      shardNames += (k > 1 ? ", t.shard-" : "t.shard-") + std::to_string(k) + "-of-" + std::to_string(shards);
    }
    std::string commandLine = PAIRSCREEN_MT_BIN;
    for (const std::string& option : options) commandLine += " " + option;
    // Shard 1's command line without --shard: its --threads stays.
    const std::string mergeLines = "merge of " + std::to_string(shards) + " shards: " + shardNames + "\n" +
                                   "shards' command line: " + commandLine + " --threads 2\n";
    std::string& log = results["t.log"];
    const std::size_t at = log.find(mergeLines);
    ASSERT_NE(at, std::string::npos) << mergeLines << "\nnot in\n" << log;
    log.erase(at, mergeLines.size());
    EXPECT_EQ(results, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(DataSets, MergedShards, testing::ValuesIn(share_testing::DataSetCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Scans, MergedShards, testing::ValuesIn(share_testing::ScanCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// The merge follows the hits up, reading the fileset again.
INSTANTIATE_TEST_SUITE_P(Covariates, MergedShards, testing::ValuesIn(share_testing::CovariateCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// A fileset changed after the shards were screened, or a covariate file gone, fails the
// merge with one line naming it, before it prints or writes anything.
// The 2-bit genotype codes of a .bed file in SNP-major order (0 and 3 homozygous, 2
// heterozygous, 1 missing), edited in place.
class BedCodes {
 public:
  BedCodes(fs::path path, int samples)
      : path_(std::move(path)), bytes_(testing_support::ReadFile(path_)), rowBytes_((samples + 3) / 4) {}
  int Code(int snp, int sample) const { return (Byte(snp, sample) >> Shift(sample)) & 3; }
  void SetCode(int snp, int sample, int code) {
    char& byte = Byte(snp, sample);
    byte = static_cast<char>((byte & ~(3 << Shift(sample))) | (code << Shift(sample)));
  }
  void Save() const { testing_support::WriteFile(path_, bytes_); }

 private:
  static int Shift(int sample) { return 2 * (sample % 4); }
  char& Byte(int snp, int sample) { return bytes_[3 + static_cast<std::size_t>(snp) * rowBytes_ + sample / 4]; }
  char Byte(int snp, int sample) const { return bytes_[3 + static_cast<std::size_t>(snp) * rowBytes_ + sample / 4]; }
  fs::path path_;
  std::string bytes_;
  std::size_t rowBytes_;
};

// The fixture's phenotypes from covar.fam, as written there (1 control, 2 case).
std::vector<std::string> FamPhenotypes(const fs::path& fam) {
  std::vector<std::string> phenotypes;
  for (const std::string& line : testing_support::SplitLines(testing_support::ReadFile(fam))) {
    std::istringstream fields(line);
    std::string field;
    for (int column = 0; column < 6 && fields >> field; ++column) {
    }
    phenotypes.push_back(field);
  }
  return phenotypes;
}

// Swaps the codes at SNP a of two samples of one group that are called at a and b with
// other codes at both: every SNP keeps its counts per group, the table of (a, b) does not.
void SwapSamplesWithinAGroup(const fs::path& dir, int a, int b) {
  const std::vector<std::string> group = FamPhenotypes(dir / "covar.fam");
  BedCodes bed(dir / "covar.bed", static_cast<int>(group.size()));
  const auto called = [&](int snp, int u) { return bed.Code(snp, u) != 1; };
  for (int u = 0; u < static_cast<int>(group.size()); ++u) {
    for (int v = u + 1; v < static_cast<int>(group.size()); ++v) {
      if (group[u] != group[v] || (group[u] != "1" && group[u] != "2")) continue;
      if (!called(a, u) || !called(a, v) || !called(b, u) || !called(b, v)) continue;
      if (bed.Code(a, u) == bed.Code(a, v) || bed.Code(b, u) == bed.Code(b, v)) continue;
      const int code = bed.Code(a, u);
      bed.SetCode(a, u, bed.Code(a, v));
      bed.SetCode(a, v, code);
      bed.Save();
      return;
    }
  }
  throw std::runtime_error("no two samples to swap");
}

// IDX_A and IDX_B of the first row of a pairs table, found by the header's names.
std::pair<int, int> FirstPair(const fs::path& pairs) {
  const std::vector<std::string> lines = testing_support::SplitLines(testing_support::ReadFile(pairs));
  if (lines.size() < 2) throw std::runtime_error("no recorded pair");
  const auto fieldsOf = [](const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
  };
  const std::vector<std::string> header = fieldsOf(lines[0]);
  const std::vector<std::string> row = fieldsOf(lines[1]);
  const auto column = [&](const std::string& name) {
    for (std::size_t c = 0; c < header.size() && c < row.size(); ++c) {
      if (header[c] == name || header[c] == "#" + name) return std::stoi(row[c]);
    }
    throw std::runtime_error("no column " + name + " in " + pairs.string());
  };
  return {column("IDX_A"), column("IDX_B")};
}

TEST(MergedShards, RefuseAFilesetChangedSinceTheShards) {
  const DataSetCase data = share_testing::CovariateCases()[0];
  struct Change {
    const char* name;
    void (*apply)(const fs::path& dir);
    const char* faultyFile;
  };
  const Change changes[] = {
      {"a shorter .bed", [](const fs::path& dir) { Truncate(dir / "covar.bed", fs::file_size(dir / "covar.bed") - 1); },
       "covar"},
      {"no covariate file", [](const fs::path& dir) { fs::remove(dir / "covariates.txt"); }, "covariates.txt"},
      // Same sizes, other genotypes: as a fileset written again after other quality control.
      {"a SNP's genotypes changed",
       [](const fs::path& dir) {
         BedCodes bed(dir / "covar.bed", static_cast<int>(FamPhenotypes(dir / "covar.fam").size()));
         for (int sample = 0; sample < 4; ++sample) bed.SetCode(3, sample, 3 - bed.Code(3, sample));
         bed.Save();
       },
       "genotypes"},
      {"samples swapped at a recorded pair's SNP",
       [](const fs::path& dir) {
         const auto [a, b] = FirstPair(dir / "t.pairs.tsv");
         SwapSamplesWithinAGroup(dir, a, b);
       },
       "genotypes"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Workspace space(data);
    for (int k = 1; k <= 2; ++k) {
      const RunResult shard =
          RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--shard", std::to_string(k) + "/2"}));
      ASSERT_EQ(shard.exitStatus, 0) << shard.err;
    }
    // A first merge of the unchanged fileset succeeds; the refused one leaves its files.
    const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), {"--merge", "t"});
    ASSERT_EQ(merge.exitStatus, 0) << merge.err;
    change.apply(space.dir.path());
    // Refused before the merge prints the run's console log.
    const std::string line = RefusedMergeLine(space.dir.path());
    EXPECT_NE(line.find(change.faultyFile), std::string::npos) << line;
  }
}

// Shards of other pairs are of another run: a set list edited between the shards, or
// another gap.
TEST(MergedShards, RefuseAShardOfOtherPairs) {
  const DataSetCase data = share_testing::ScanCases()[0];
  const std::vector<std::pair<std::string, std::vector<std::string>>> changes = {
      {"set list edited", {}},
      {"other gap", {"--gap", "0.05"}},
  };
  for (const auto& [name, more] : changes) {
    SCOPED_TRACE(name);
    Workspace space(data);
    const RunResult first = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--shard", "1/2"}));
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    if (more.empty()) {
      std::string list = testing_support::ReadFile(space.dir.path() / "a.txt");
      testing_support::WriteFile(space.dir.path() / "a.txt", list.substr(list.find('\n') + 1));
    }
    const RunResult second =
        RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(With(data.options, more), {"--shard", "2/2"}));
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    const std::string line = RefusedMergeLine(space.dir.path());
    EXPECT_EQ(line.rfind("t.shard-2-of-2: from another run", 0), 0u) << line;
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
         // A shard of the layout before: the version byte that ends the file's magic.
         std::string bytes = testing_support::ReadFile(dir / "t.shard-1-of-3");
         bytes[7] = '6';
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
      // A data file written again with one genotype changed, under its old size and time:
      // the shards' fingerprints agree, their counts of that SNP do not.
      {"RewrittenInput",
       [](const fs::path& dir) {
         const fs::path data = dir / "data1.txt";
         const auto time = fs::last_write_time(data);
         std::string text = testing_support::ReadFile(data);
         text[2] = text[2] == '0' ? '1' : '0';  // the first sample's first SNP
         testing_support::WriteFile(data, text);
         fs::last_write_time(data, time);
         const RunResult again = RunProgram(PAIRSCREEN_MT_BIN, dir, {"--out", "t", "--top", "12", "--shard", "2/3"});
         if (again.exitStatus != 0) throw std::runtime_error(again.err);
       },
       "t.shard-2-of-3", "other genotypes in the same input files"},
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

// --merge=PREFIX is --merge PREFIX; with it as with the other form, no other option.
TEST(MergeOption, TakesItsValueJoinedOrSeparate) {
  DataSetCase data = share_testing::DataSetCases()[2];  // generated text with tables
  const auto expected = share_testing::WholeRun(data);
  Workspace space(data);
  for (int k = 1; k <= 2; ++k) {
    const RunResult shard =
        RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--shard", std::to_string(k) + "/2"}));
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
  }
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--merge=t", "--threads", "2"}, std::vector<std::string>{"--threads=2", "--merge=t"}}) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), refused);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("--merge takes no other option"), std::string::npos) << run.err;
  }
  const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), {"--merge=t"});
  ASSERT_EQ(merge.exitStatus, 0) << merge.err;
  EXPECT_EQ(share_testing::WithoutMergeNotes(Results(space.dir.path(), space.inputs, merge.out), "t.log"), expected);
}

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
