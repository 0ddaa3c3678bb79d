// Which pairs pairscreen-mt tests with --set-a, --set-b and --gap, against a brute-force
// enumeration over the .bim and the ID lists. Every tested pair is recorded (no gate,
// --p-threshold 1), so the pair table lists exactly the pairs tested: they must be the
// pairs the options describe, each once with IDX_A < IDX_B, each row the plain screen's
// row of the same pair; the log's pair count and the interaction's default level follow.
// Under a stricter rule the records are the plain screen's among the scanned pairs. Bad
// option values and ID lists are refused in one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generated_data.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;
using testing_support::WriteFile;

constexpr int kSnps = 420;
constexpr int kFirstOfChromosome2 = 260;

// A fileset of kSnps SNPs on two chromosomes: chromosome 1 in order of position, with
// some SNPs at one position; chromosome 2 at random positions, out of order, so that the
// gap is checked pair by pair. Sets: A of 80 SNPs (more than a band of rows), B of 280
// (more than a block of columns) holding half of A.
struct ScanData {
  ScratchDir dir;
  std::vector<int> chromosome;
  std::vector<long long> position;
  std::vector<std::string> id;
  std::set<int> setA, setB;

  ScanData() {
    testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "300", "--snps", std::to_string(kSnps),
                                              "--missing", "0.05", "--seed", "25"});
    testing_support::Rng rng(2025);
    std::string bim;
    long long place = 1000;
    const std::vector<std::string> lines = SplitLines(ReadFile(dir.path() / "data.bim"));
    for (int s = 0; s < kSnps; ++s) {
      const std::vector<std::string> fields = Tokens(lines[s]);
      id.push_back(fields[1]);
      chromosome.push_back(s < kFirstOfChromosome2 ? 1 : 2);
      if (s < kFirstOfChromosome2) {
        place += rng.Below(4) == 0 ? 0 : static_cast<long long>(rng.Below(3000));
        position.push_back(place);
      } else {
        position.push_back(static_cast<long long>(rng.Below(400000)));
      }
      bim += std::to_string(chromosome[s]) + "\t" + id[s] + "\t0\t" + std::to_string(position[s]) + "\t" + fields[4] +
             "\t" + fields[5] + "\n";
    }
    WriteFile(dir.path() / "data.bim", bim);
    std::vector<int> order(kSnps);
    for (int s = 0; s < kSnps; ++s) order[s] = s;
    for (int i = kSnps - 1; i > 0; --i) std::swap(order[i], order[rng.Below(static_cast<std::size_t>(i) + 1)]);
    setA.insert(order.begin(), order.begin() + 80);
    setB.insert(order.begin() + 40, order.begin() + 320);
    // The lists name SNPs in any order, with a second column, and an ID of no SNP.
    std::string a = "rs_not_in_the_data\n", b;
    for (auto it = setA.rbegin(); it != setA.rend(); ++it) a += id[*it] + " extra\n";
    for (const int s : setB) b += id[s] + "\n";
    WriteFile(dir.path() / "a.txt", a);
    WriteFile(dir.path() / "b.txt", b);
    std::string even;
    for (int s = 0; s < kSnps; s += 2) even += id[s] + "\n";
    WriteFile(dir.path() / "even.txt", even);
  }

  bool WithinGap(int x, int y, double kilobases) const {
    const long long apart = position[x] > position[y] ? position[x] - position[y] : position[y] - position[x];
    return chromosome[x] == chromosome[y] && static_cast<double>(apart) < kilobases * 1000;
  }
};

ScanData& Data() {
  static ScanData data;
  return data;
}

// Pair (x, y), x < y, of the scan the options describe.
enum class Sets { kEvery, kWithinA, kAAgainstB, kAAgainstAll };

bool InScan(Sets sets, const ScanData& d, int x, int y) {
  const bool ax = d.setA.count(x) > 0, ay = d.setA.count(y) > 0;
  const bool bx = d.setB.count(x) > 0, by = d.setB.count(y) > 0;
  switch (sets) {
    case Sets::kEvery: return true;
    case Sets::kWithinA: return ax && ay;
    case Sets::kAAgainstB: return (ax && by) || (bx && ay);
    case Sets::kAAgainstAll: return ax || ay;
  }
  return false;
}

// `evenOnly`: the SNPs of odd input rows are filtered out (--extract even.txt).
std::set<std::pair<int, int>> BruteForcePairs(Sets sets, double gapKilobases, bool evenOnly) {
  const ScanData& d = Data();
  std::set<std::pair<int, int>> pairs;
  for (int x = 0; x < kSnps; ++x) {
    for (int y = x + 1; y < kSnps; ++y) {
      if (!InScan(sets, d, x, y) || (evenOnly && (x % 2 != 0 || y % 2 != 0))) continue;
      if (gapKilobases > 0 && d.WithinGap(x, y, gapKilobases)) continue;
      pairs.insert({x, y});
    }
  }
  return pairs;
}

const std::vector<std::string> kEveryPairRecorded = {"--bfile", "data", "--marginal-gate", "none", "--p-threshold",
                                                      "1", "--interaction", "--threads", "3"};

// The rows of a pair table by "IDX_A IDX_B".
std::map<std::pair<int, int>, std::string> RowsByPair(const std::string& table) {
  const std::vector<std::string> lines = SplitLines(table);
  const std::vector<std::pair<int, int>> pairs = testing_support::PairsOfTable(table);
  std::map<std::pair<int, int>, std::string> rows;
  for (std::size_t i = 0; i < pairs.size(); ++i) rows[pairs[i]] = lines[i + 1];
  return rows;
}

// A rule that the estimate's filter rules most pairs out by, the same for every scan.
const std::vector<std::string> kFilteredRule = {"--bfile", "data", "--p-threshold", "0.02", "--interaction",
                                                "--interaction-p", "0.001", "--threads", "3"};

// The rows of the plain screen's table, under the options.
std::map<std::pair<int, int>, std::string> PlainRun(std::vector<std::string> options, const std::string& out) {
  options.insert(options.end(), {"--out", out});
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, Data().dir.path(), options);
  if (run.exitStatus != 0) throw std::runtime_error("the plain run failed: " + run.err);
  return RowsByPair(ReadFile(Data().dir.path() / (out + ".pairs.tsv")));
}

// The plain screen's rows of every pair, once.
const std::map<std::pair<int, int>, std::string>& PlainRows() {
  static const auto rows = PlainRun(kEveryPairRecorded, "plain");
  return rows;
}

// The plain screen's records under kFilteredRule.
const std::map<std::pair<int, int>, std::string>& PlainRecords() {
  static const auto rows = PlainRun(kFilteredRule, "plain-filtered");
  return rows;
}

std::string LogLineStarting(const std::string& log, const std::string& start) {
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

struct ScanCase {
  std::string name;
  std::vector<std::string> options;
  Sets sets;
  double gapKilobases;
  bool evenOnly = false;
};

class PairScan : public testing::TestWithParam<ScanCase> {};

TEST_P(PairScan, TestsExactlyTheBruteForcePairsEachOnceWithThePlainScreensRow) {
  const ScanCase& c = GetParam();
  const std::set<std::pair<int, int>> expected = BruteForcePairs(c.sets, c.gapKilobases, c.evenOnly);
  ASSERT_GT(expected.size(), 100u);
  std::vector<std::string> options = kEveryPairRecorded;
  options.insert(options.end(), c.options.begin(), c.options.end());
  options.insert(options.end(), {"--out", c.name, "--report"});
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, Data().dir.path(), options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string table = ReadFile(Data().dir.path() / (c.name + ".pairs.tsv"));
  const std::vector<std::pair<int, int>> listed = testing_support::PairsOfTable(table);
  EXPECT_EQ(listed.size(), expected.size());
  const std::set<std::pair<int, int>> distinct(listed.begin(), listed.end());
  EXPECT_EQ(distinct, expected);
  std::size_t differing = 0;
  for (const auto& [pair, row] : RowsByPair(table)) {
    const auto plain = PlainRows().find(pair);
    differing += plain == PlainRows().end() || plain->second != row ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u);

  const std::string log = ReadFile(Data().dir.path() / (c.name + ".log"));
  EXPECT_EQ(LogLineStarting(log, "pairs tested: "), "pairs tested: " + std::to_string(expected.size()));
  const std::string scanned = LogLineStarting(log, "pairs scanned: ");
  EXPECT_NE(scanned.find("; " + std::to_string(expected.size()) + " pairs"), std::string::npos) << scanned;
  char level[96];
  std::snprintf(level, sizeof level, "interaction p-value threshold: %.10g (0.05 / pairs tested)",
                0.05 / static_cast<double>(expected.size()));
  EXPECT_EQ(LogLineStarting(log, "interaction p-value threshold: "), level);
  // The page's count, grouped by thousands.
  const std::string digits = std::to_string(expected.size());
  std::string count;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) count += ',';
    count += digits[i];
  }
  const std::string page = ReadFile(Data().dir.path() / (c.name + ".report.html"));
  EXPECT_NE(page.find("<b id=\"pairs-scanned\">" + count + "</b>"), std::string::npos);
}

// Under a rule that the filter works for, the scan records exactly the plain screen's
// records of its pairs: a pair screened the other way round is ruled in or out alike.
TEST_P(PairScan, RecordsThePlainScreensRecordsOfItsPairs) {
  const ScanCase& c = GetParam();
  const std::set<std::pair<int, int>> scanned = BruteForcePairs(c.sets, c.gapKilobases, c.evenOnly);
  std::map<std::pair<int, int>, std::string> expected;
  for (const auto& [pair, row] : PlainRecords()) {
    if (scanned.count(pair) > 0) expected[pair] = row;
  }
  ASSERT_GT(expected.size(), 10u);
  std::vector<std::string> options = kFilteredRule;
  options.insert(options.end(), c.options.begin(), c.options.end());
  options.insert(options.end(), {"--out", c.name + "-filtered"});
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, Data().dir.path(), options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string table = ReadFile(Data().dir.path() / (c.name + "-filtered.pairs.tsv"));
  EXPECT_EQ(RowsByPair(table), expected);
  EXPECT_EQ(testing_support::PairsOfTable(table).size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Scans, PairScan,
    testing::Values(ScanCase{"Triangle", {"--set-a", "a.txt"}, Sets::kWithinA, 0},
                    ScanCase{"RectangleWithOverlap", {"--set-a", "a.txt", "--set-b", "b.txt"}, Sets::kAAgainstB, 0},
                    ScanCase{"SetAgainstAll", {"--set-a", "a.txt", "--set-b", "all"}, Sets::kAAgainstAll, 0},
                    ScanCase{"Gap", {"--gap", "20"}, Sets::kEvery, 20},
                    ScanCase{"GapInRectangle", {"--set-a", "a.txt", "--set-b", "b.txt", "--gap", "7.5"},
                             Sets::kAAgainstB, 7.5},
                    ScanCase{"SetAgainstAllAfterExtract",
                             {"--extract", "even.txt", "--set-a", "a.txt", "--set-b", "all"},
                             Sets::kAAgainstAll,
                             0,
                             true}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// ---- Refused ------------------------------------------------------------------------------

struct RefusedCase {
  std::string name;
  std::vector<std::string> options;
  int exitStatus;
  std::string line;  // the error line, exactly
};

class RefusedScan : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedScan, InOneLineWritingNothing) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  for (const char* name : {"data.bed", "data.bim", "data.fam", "a.txt"}) fs::copy_file(Data().dir.path() / name, dir.path() / name);
  WriteFile(dir.path() / "none.txt", "rs1\nrs2\n\nrs3 x\n");
  const auto before = testing_support::DirectorySnapshot(dir.path());
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), c.options);
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.err, c.line + "\n");
  EXPECT_EQ(testing_support::DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedScan,
    testing::Values(
        RefusedCase{"ListNamingNoSnp",
                    {"--bfile", "data", "--out", "t", "--set-a", "none.txt"},
                    1,
                    "none.txt: names no SNP of the input (0 of its 3 IDs matched), so --set-a leaves no pair to test"},
        RefusedCase{"SecondListNamingNoSnp",
                    {"--bfile", "data", "--out", "t", "--set-a", "a.txt", "--set-b", "none.txt"},
                    1,
                    "none.txt: names no SNP of the input (0 of its 3 IDs matched), so --set-b leaves no pair to test"},
        RefusedCase{"MissingList",
                    {"--bfile", "data", "--out", "t", "--set-a", "absent.txt"},
                    1,
                    "absent.txt: cannot be read (an ID list for --set-a or --set-b)"},
        RefusedCase{"SetBWithoutSetA",
                    {"--bfile", "data", "--out", "t", "--set-b", "a.txt"},
                    2,
                    "pairscreen-mt: --set-b needs --set-a (the pairs are of one SNP of each set) (see pairscreen-mt "
                    "--help)"},
        RefusedCase{"NegativeGap",
                    {"--bfile", "data", "--out", "t", "--gap", "-5"},
                    2,
                    "pairscreen-mt: --gap: '-5' is not a number of kilobases from 0 to 1000000 (see pairscreen-mt "
                    "--help)"},
        RefusedCase{"GapNotANumber",
                    {"--bfile", "data", "--out", "t", "--gap", "10kb"},
                    2,
                    "pairscreen-mt: --gap: '10kb' is not a number of kilobases from 0 to 1000000 (see pairscreen-mt "
                    "--help)"},
        RefusedCase{"TextFormat",
                    {"--gap", "10"},
                    2,
                    "pairscreen-mt: --gap, --set-a and --set-b need --bfile or --vcf (the text format has no SNP IDs "
                    "or positions) (see pairscreen-mt --help)"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
