// The programs run to the end on small hand-made data sets: the console log line by line
// (seconds masked), the exit status, and the result files. Runs that fail are in the
// table of input_cases.h, run by bad_input_test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console_log.h"
#include "test_support.h"

namespace {

using testing_support::CompleteConsoleLog;
using testing_support::Files;
using testing_support::kResultFiles;
using testing_support::MaskSeconds;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;

using testing_support::ParseSummary;
using testing_support::Summary;

// The rest of the first console line that starts with prefix.
std::string ConsoleValue(const std::vector<std::string>& lines, const std::string& prefix) {
  // Matches only at the start of a line, so "p = " finds "p = 8" and passes over "DataSize 1-th
  // file: p[1] = 3".
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  // The marker can never equal a number, so a missing line fails the caller's comparison and names
  // the absent prefix.
  return "<no line '" + prefix + "'>";
}

// Four samples (two cases, two controls) in which every SNP has the same genotypes in
// both groups: every marginal and pair statistic is zero.
std::string BalancedData(int snps) {
  // Each row starts with its phenotype: rows 0 and 1 are cases, rows 2 and 3 controls.
  std::string rows[4] = {"1", "1", "0", "0"};
  for (int s = 0; s < snps; ++s) {
    // x and y run through all nine genotype pairs and repeat every nine SNPs; s = 5 gives x = '2'
    // and y = '1'.
    const char x = static_cast<char>('0' + s % 3), y = static_cast<char>('0' + (s / 3) % 3);
    // Even rows take x and odd rows y, so row 0 equals row 2 and row 1 equals row 3 after the
    // phenotype. Each case thus has a control with identical genotypes, which balances single SNPs
    // and pairs alike.
    for (int r = 0; r < 4; ++r) {
      rows[r] += ' ';
      rows[r] += r % 2 == 0 ? x : y;
    }
  }
  return rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n" + rows[3] + "\n";
}

// Two cases, two controls; SNP 0 separates the groups (8 ln 2), SNP 1 does not.
const std::string kBase = "1 0 1\n1 0 0\n0 2 1\n0 2 0\n";
// Twice the sum of observed * ln(observed / expected): the two filled cells hold 2 samples where 1
// is expected, so 2 * (2 ln 2 + 2 ln 2) = 8 ln 2. Rounding to six decimals stays within the test's
// 1e-6 tolerance.
constexpr double kSeparated = 5.545177;

// One data set with its expected results. An empty marginals list turns off both the check of the
// marginal values and the check of p against their count; NaN entries stand for a literal "nan" in
// the file.
struct ConsoleCase {
  std::string name;
  Files files;
  std::string out;  // expected standard output, seconds masked
  std::string err;
  std::vector<double> marginals;  // expected MarginalAssociation.txt values
};

// GoogleTest picks this overload up by argument lookup, so a failure shows the case name rather
// than a dump of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

// The parentheses matter: braces would be read as a list of two elements.
std::vector<double> Zeros(int count) { return std::vector<double>(count, 0.0); }

// The first case spells its log out in full, and the others build theirs with CompleteConsoleLog
// from the file names, sample count, SNPs per file, cases and controls. A row's first column is
// the phenotype, so the rows of 4 and 6 columns in "Dimensions" give 3 + 5 = 8 SNPs.
std::vector<ConsoleCase> Cases() {
  const double nan = std::nan("");
  std::vector<ConsoleCase> cases;
  // Runs that fail (a missing list or data file) are in the table of input_cases.h.
  cases.push_back({"Dimensions",
                   {{"filenamelist.txt", "first.txt\nsecond.txt\n"},
                    {"first.txt", "1 0 1 2\n0 1 1 0\n1 2 0 1\n"},
                    {"second.txt", "1 0 0 1 2 1\n0 2 1 0 0 1\n1 1 2 2 1 0\n"}},
                   "start loading ...\n"
                   "start getting data size of file 1: first.txt\n"
                   "start getting data size of file 2: second.txt\n"
                   "cputime for getting data size: S seconds.\n"
                   "n = 3\n"
                   "DataSize 1-th file: p[1] = 3 \n"
                   "DataSize 2-th file: p[2] = 5 \n"
                   "p = 8\n"
                   "first.txt\n"
                   "total sample: 3 (ncase = 2; nctrl = 1).\n"
                   "nLongIntcase = 1; nLongIntctrl = 1.\n"
                   "Loading data in file 1: first.txt\n"
                   "Loading data in file 2: second.txt\n"
                   "cputime for loading data: S seconds\n"
                   "The chisquare threshold of partial association:  40.0\n"
                   "The chisquare threshold of full association:  60.0\n"
                   "AssociationCount = 0 \n"
                   "cputime: S\n",
                   "", {}});
  // The carriage return must count as white space in the list too, or it would become part of the
  // file name.
  cases.push_back({"CrLfLineEnds",
                   {{"filenamelist.txt", "data1.txt\r\n"}, {"data1.txt", "1 0 1\r\n1 0 0\r\n0 2 1\r\n0 2 0\r\n"}},
                   CompleteConsoleLog({{"data1.txt"}, 4, {2}, 2, 2}), "", {kSeparated, 0.0}});
  // The same four samples as kBase; leading, trailing and repeated separators must not add
  // columns. The list also lacks a final line feed.
  cases.push_back({"TabsAndRepeatedSeparators",
                   {{"filenamelist.txt", "data1.txt"},
                    {"data1.txt", "1\t0  1\n 1 \t 0\t\t0 \n0\v2\f1\n\t0 2   0\t\n"}},
                   CompleteConsoleLog({{"data1.txt"}, 4, {2}, 2, 2}), "", {kSeparated, 0.0}});
  // Blank lines add no files, and marginals follow list order: two SNPs from data1.txt, then the
  // one of data2.txt, which separates the groups as well.
  cases.push_back({"WhiteSpaceAroundListNames",
                   {{"filenamelist.txt", "\n  data1.txt\t\tdata2.txt \n\t \n\n"},
                    {"data1.txt", kBase},
                    {"data2.txt", "1 1\n1 1\n0 0\n0 0\n"}},
                   CompleteConsoleLog({{"data1.txt", "data2.txt"}, 4, {2, 1}, 2, 2}), "",
                   {kSeparated, 0.0, kSeparated}});
  // A repeated name is loaded again as further SNPs, so p is 4 and the marginals repeat.
  cases.push_back({"SameFileListedTwice",
                   {{"filenamelist.txt", "data1.txt data1.txt\n"}, {"data1.txt", kBase}},
                   CompleteConsoleLog({{"data1.txt", "data1.txt"}, 4, {2, 2}, 2, 2}), "",
                   {kSeparated, 0.0, kSeparated, 0.0}});
  // With one SNP there is no pair to test, yet the run must complete and write every result file.
  cases.push_back({"OneSnp",
                   {{"filenamelist.txt", "data1.txt\n"}, {"data1.txt", "1 0\n1 0\n0 2\n0 2\n"}},
                   CompleteConsoleLog({{"data1.txt"}, 4, {1}, 2, 2}), "", {kSeparated}});
  // Counting the unterminated row would give n = 5 and three cases, and would change the
  // marginals.
  cases.push_back({"LastLineWithoutLineFeedIsNoSample",
                   {{"filenamelist.txt", "data1.txt\n"}, {"data1.txt", kBase + "1 1 1"}},
                   CompleteConsoleLog({{"data1.txt"}, 4, {2}, 2, 2}), "", {kSeparated, 0.0}});
  // Cases with genotypes 0, 0, 1; controls with 2, 2: 6 ln(5/3) + 4 ln(5/2).
  cases.push_back({"EveryNonZeroPhenotypeIsACase",
                   {{"filenamelist.txt", "data1.txt\n"}, {"data1.txt", "1 0\n0 2\n2 0\n0 2\n-1 1\n"}},
                   CompleteConsoleLog({{"data1.txt"}, 5, {1}, 3, 2}), "", {6.730117}});
  // With an empty control group the marginals are undefined, and the run still has to complete.
  cases.push_back({"NoControls",
                   {{"filenamelist.txt", "data1.txt\n"}, {"data1.txt", "1 0 1\n2 1 0\n1 2 2\n"}},
                   CompleteConsoleLog({{"data1.txt"}, 3, {2}, 3, 0}), "", {nan, nan}});
  // Sizes around the progress step of 100: a line appears only when SNPs remain after it, so 100
  // gives none, 101 gives one and 250 gives two.
  for (const int p : {100, 101, 250}) {
    cases.push_back({"Progress" + std::to_string(p),
                     {{"filenamelist.txt", "data1.txt\n"}, {"data1.txt", BalancedData(p)}},
                     CompleteConsoleLog({{"data1.txt"}, 4, {p}, 2, 2}), "", Zeros(p)});
  }
  return cases;
}

class ConsoleTest : public ::testing::TestWithParam<std::tuple<ConsoleCase, testing_support::Program>> {};

TEST_P(ConsoleTest, LogExitStatusAndFiles) {
  const ConsoleCase& c = std::get<0>(GetParam());
  const testing_support::Program& program = std::get<1>(GetParam());
  ScratchDir dir;
  dir.Write(c.files);

  const RunResult run = RunProgram(program, dir.path());
  // The status of a completed run depends on the program: 1 for pairscreen, 0 for pairscreen-mt.
  EXPECT_EQ(run.exitStatus, program.completeStatus);
  EXPECT_EQ(run.err, c.err);
  const std::string masked = MaskSeconds(run.out);
  // Comparing by lines first makes a failure readable; the whole-text comparison after it also
  // catches a difference in the final line feed.
  EXPECT_EQ(SplitLines(masked), SplitLines(c.out));
  EXPECT_EQ(masked, c.out);

  for (const char* name : kResultFiles) ASSERT_TRUE(dir.Exists(name)) << name;

  const std::vector<std::string> marginals = SplitLines(dir.Read("MarginalAssociation.txt"));
  if (!c.marginals.empty()) {
    // Must stop the test on a mismatch, because the loop indexes the expected values by the file's
    // line number.
    ASSERT_EQ(marginals.size(), c.marginals.size());
    for (std::size_t s = 0; s < marginals.size(); ++s) {
      // NaN is unequal to everything, itself included, so the text is compared instead.
      if (std::isnan(c.marginals[s])) {
        EXPECT_EQ(marginals[s], "nan") << "SNP " << s;
      } else {
        EXPECT_NEAR(std::strtod(marginals[s].c_str(), nullptr), c.marginals[s], 1e-6) << "SNP " << s;
      }
    }
  }
  // None of these data sets holds an association.
  EXPECT_EQ(dir.Read("AssociationRecords.txt"), "");

  const std::string cputime = dir.Read("cputime.txt");
  const std::optional<Summary> summary = ParseSummary(cputime);
  ASSERT_TRUE(summary) << "cputime.txt: '" << cputime << "'";
  // Uses the unmasked log, since the seconds on its last line must agree with those in
  // cputime.txt.
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "cputime: " + std::to_string(summary->seconds));
  EXPECT_EQ(ConsoleValue(lines, "n = "), std::to_string(summary->n));
  EXPECT_EQ(ConsoleValue(lines, "p = "), std::to_string(summary->p));
  if (!c.marginals.empty()) {
    EXPECT_EQ(summary->p, static_cast<int>(c.marginals.size()));
  }
}

// Runs every case against every program; the name joins both, as in "OneSnp_" plus the program's
// name, to keep it unique.
INSTANTIATE_TEST_SUITE_P(
    HandMade, ConsoleTest,
    ::testing::Combine(::testing::ValuesIn(Cases()),
                       ::testing::ValuesIn(testing_support::ProgramsUnderTest())),
    [](const ::testing::TestParamInfo<ConsoleTest::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

// Command-line arguments are ignored: every output equals that of a run without them, on
// the example data set (which records pairs).
TEST(ConsoleArgumentsTest, ArgumentsChangeNothing) {
  const std::vector<std::vector<std::string>> argumentLists = {
      {"--help"}, {"-p", "4", "extra.txt"}, {"filenamelist.txt", "--threads=8", ""}};
  // The caller owns the directory, so the result files outlive the run and can be compared
  // afterwards.
  const auto runIn = [](const ScratchDir& dir, const std::vector<std::string>& arguments) {
    testing_support::CopyExampleDataSet(dir.path());
    return RunProgram(PAIRSCREEN_BIN, dir.path(), arguments);
  };
  ScratchDir plainDir;
  const RunResult plain = runIn(plainDir, {});
  ASSERT_EQ(plain.exitStatus, 1);
  // Without recorded pairs, the later comparison of the record files would only match empty text
  // with empty text.
  ASSERT_NE(plainDir.Read("AssociationRecords.txt"), "");
  for (const auto& arguments : argumentLists) {
    SCOPED_TRACE(::testing::Message() << "first argument '" << arguments[0] << "'");
    ScratchDir dir;
    const RunResult withArguments = runIn(dir, arguments);
    EXPECT_EQ(withArguments.exitStatus, plain.exitStatus);
    EXPECT_EQ(MaskSeconds(withArguments.out), MaskSeconds(plain.out));
    EXPECT_EQ(withArguments.err, plain.err);
    EXPECT_EQ(dir.Read("MarginalAssociation.txt"), plainDir.Read("MarginalAssociation.txt"));
    EXPECT_EQ(dir.Read("AssociationRecords.txt"), plainDir.Read("AssociationRecords.txt"));
    // The seconds vary between runs, so cputime.txt is parsed and only n and p are compared.
    const std::optional<Summary> summary = ParseSummary(dir.Read("cputime.txt"));
    const std::optional<Summary> plainSummary = ParseSummary(plainDir.Read("cputime.txt"));
    ASSERT_TRUE(summary && plainSummary);
    EXPECT_EQ(summary->n, plainSummary->n);
    EXPECT_EQ(summary->p, plainSummary->p);
    // One list passes this name as an argument; it must not be taken for an output file.
    EXPECT_FALSE(dir.Exists("extra.txt"));
  }
}

}  // namespace
