// Every program on input that breaks the data format (the table of input_cases.h): every
// such run must end with exit status 1, exactly one error line naming the file (and line)
// of the first fault, a console log that stops right where the fault is found, and no
// file of its directory created, changed or removed. Input the programs accept (trailing
// white space of a later file, extra rows, the first file's unterminated last line, CRLF
// line ends) must run to the end.
//
// Every expected error line is written out by hand from the program's rules; the expected
// console log is built from the data set's shape by ConsoleLogThrough, which restates the
// log's line formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console_log.h"
#include "input_cases.h"
#include "test_support.h"

namespace {

using testing_support::AcceptedInput;
using testing_support::CompleteConsoleLog;
using testing_support::ConsoleLogThrough;
using testing_support::ConsoleShape;
using testing_support::DirectorySnapshot;
using testing_support::Files;
using testing_support::MaskSeconds;
using testing_support::MaskSummarySeconds;
using testing_support::Program;
using testing_support::RejectedInput;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

const Files kStaleResults = {{"MarginalAssociation.txt", "stale marginal results\n"},
                             {"AssociationRecords.txt", "stale association records\n"},
                             {"cputime.txt", "stale run summary"}};

// The names of the entries that differ between two snapshots of a directory (the files
// themselves can be megabytes, too long for a failure message).
std::vector<std::string> Differences(const std::map<std::string, std::string>& expected,
                                     const std::map<std::string, std::string>& actual) {
  std::vector<std::string> names;
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) names.push_back(name + " (removed)");
    else if (found->second != content) names.push_back(name + " (changed)");
  }
  for (const auto& [name, content] : actual) {
    if (!expected.count(name)) names.push_back(name + " (created)");
  }
  return names;
}

// Every case runs against pairscreen and against pairscreen-mt at several thread counts.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<std::tuple<Case, Program>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

class RejectedInputTest : public testing::TestWithParam<std::tuple<RejectedInput, Program>> {};

TEST_P(RejectedInputTest, FailsWithOneErrorLineAndLeavesTheDirectoryAlone) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  c.build(dir.path());
  const ConsoleShape shape = c.shape(dir.path());
  const bool reference = program.path == PAIRSCREEN_BIN;
  const std::string error = !reference && !c.mtError.empty() ? c.mtError : c.error(dir.path());
  dir.Write(kStaleResults);
  auto expected = DirectorySnapshot(dir.path());
  // A vanishing file leaves the directory by design, as soon as the scan has opened it.
  if (!c.vanishingFile.empty()) expected.erase(c.vanishingFile);

  RunResult result;
  // A vanishing file that the run reopened before it could leave gives a run to repeat.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) {
      c.build(dir.path());
      dir.Write(kStaleResults);
    }
    std::optional<testing_support::VanishingFile> vanishing;
    if (!c.vanishingFile.empty()) vanishing.emplace(dir.path(), c.vanishingFile);
    result = RunProgram(program, dir.path());
    if (!vanishing || !vanishing->raced()) break;
  }

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, error + "\n");
  EXPECT_EQ(MaskSeconds(result.out), ConsoleLogThrough(shape, c.end, c.endFile));
  EXPECT_EQ(Differences(expected, DirectorySnapshot(dir.path())), std::vector<std::string>{})
      << "the failed run created, changed or removed a file";
  for (const auto& [name, content] : kStaleResults) {
    EXPECT_EQ(dir.Read(name), content) << name << " was changed by a failed run";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectedInputTest,
                         testing::Combine(testing::ValuesIn(testing_support::RejectedInputs()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName<RejectedInput>);

class AcceptedInputTest : public testing::TestWithParam<std::tuple<AcceptedInput, Program>> {};

// A run that completes: the whole log, no error line, and fresh results equal to those of
// the plainly written data set of the same samples.
TEST_P(AcceptedInputTest, CompletesWithTheResultsOfThePlainDataSet) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  dir.Write(c.files);
  dir.Write(kStaleResults);

  const auto result = RunProgram(program, dir.path());

  EXPECT_EQ(result.exitStatus, program.completeStatus);
  EXPECT_EQ(result.err, "");
  // Each pair statistic is a likelihood-ratio statistic of the phenotype's association,
  // at most 2 n ln 2; every accepted data set here has n = 4 (at most 5.6), far below the
  // thresholds 40 and 60, so no pair is recorded. Fewer than 100 SNPs: no progress line.
  EXPECT_EQ(MaskSeconds(result.out), CompleteConsoleLog(c.shape));
  int p = 0;
  for (const int snps : c.shape.snps) p += snps;
  EXPECT_EQ(MaskSummarySeconds(dir.Read("cputime.txt")),
            "n= " + std::to_string(c.shape.n) + ", p = " + std::to_string(p) + ", cputime = S seconds.");
  const std::string marginal = dir.Read("MarginalAssociation.txt");
  EXPECT_EQ(std::count(marginal.begin(), marginal.end(), '\n'), p);
  EXPECT_EQ(dir.Read("AssociationRecords.txt"), "");

  ScratchDir plainDir;
  plainDir.Write(c.sameResultsAs);
  const auto plain = RunProgram(PAIRSCREEN_BIN, plainDir.path());
  ASSERT_EQ(plain.exitStatus, 1);
  ASSERT_EQ(plain.err, "");
  EXPECT_EQ(marginal, plainDir.Read("MarginalAssociation.txt"));
  EXPECT_EQ(dir.Read("AssociationRecords.txt"), plainDir.Read("AssociationRecords.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedInputTest,
                         testing::Combine(testing::ValuesIn(testing_support::AcceptedInputs()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName<AcceptedInput>);

// The stale result files of the cases must really be what a completed run replaces:
// check once that a plain run does overwrite them, so that "unchanged" above means
// something.
TEST(BadInputBaseline, PlainDataSetReplacesStaleResults) {
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write(kStaleResults);
  const auto result = RunProgram(PAIRSCREEN_BIN, dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskSeconds(result.out), CompleteConsoleLog(testing_support::PlainShape()));
  for (const auto& [name, content] : kStaleResults) EXPECT_NE(dir.Read(name), content) << name;
}

}  // namespace
