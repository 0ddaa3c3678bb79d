// pairscreen when its results cannot be written or its storage cannot be obtained: the
// run must end with exit status 1 and one error line naming the file (or the storage),
// its console log must stop before the failed phase's lines, and every earlier result
// file must be left as it was: the run replaces its results only once all are written.
//
// The expected error lines are written out by hand; the expected console log is the
// run's log, restated from its line formats, cut after the last line printed before the
// failing phase.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "console_log.h"
#include "test_support.h"

namespace {

using testing_support::ConsoleLogThrough;
using testing_support::ConsoleShape;
using testing_support::LogEnd;
using testing_support::MaskSeconds;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

constexpr const char* kMarginal = testing_support::kMarginalFile;
constexpr const char* kRecords = testing_support::kRecordsFile;
constexpr const char* kSummary = testing_support::kSummaryFile;
using testing_support::kResultFiles;

std::string Stale(const std::string& name) { return "stale content of " + name + "\n"; }

// ---- Data sets -------------------------------------------------------------------------

struct DataSet {
  std::string first;   // d1
  std::string second;  // d2
  int n, p1, p2, ncase, nctrl;
  int associations;  // pairs the run records
};

// 4 samples, 3 + 2 SNPs: no pair statistic can reach a threshold (each is at most
// 2 n ln 2 < 6), so nothing is recorded.
DataSet Small() {
  return {"1 0 1 2\n0 1 1 0\n1 2 0 1\n0 0 0 0\n", "1 0 1\n0 1 1\n1 2 0\n0 0 1\n", 4, 3, 2, 2, 2, 0};
}

// 4 samples, 1 + 1 SNPs: a marginal file (2 lines of 9 bytes) shorter than the run
// summary (33 bytes), and no record.
DataSet Tiny() { return {"1 0\n0 1\n1 2\n0 0\n", "1 0\n0 1\n1 2\n0 0\n", 4, 1, 1, 2, 2, 0}; }

// 200 samples, one SNP in each file, 50 of each genotype pair (0/1, 0/1); a sample is a
// case exactly when its two genotypes differ. Each SNP alone says nothing about the
// phenotype (marginal statistic 0, below the gate of 30), the pair determines it
// (full statistic 2 x 200 x ln 2 = 277 > 60): exactly one pair is recorded.
DataSet Planted() {
  DataSet data{"", "", 200, 1, 1, 100, 100, 1};
  for (int i = 0; i < 200; ++i) {
    const int a = i % 2;
    const int b = (i / 2) % 2;
    const int phenotype = a != b ? 1 : 0;
    data.first += std::to_string(phenotype) + " " + std::to_string(a) + "\n";
    data.second += std::to_string(phenotype) + " " + std::to_string(b) + "\n";
  }
  return data;
}

void WriteDataSet(const ScratchDir& dir, const DataSet& data) {
  dir.Write("filenamelist.txt", "d1\nd2\n");
  dir.Write("d1", data.first);
  dir.Write("d2", data.second);
}

// The console log of the data set through the line `end`.
std::string LogThrough(const DataSet& data, LogEnd end) {
  const ConsoleShape shape{{"d1", "d2"}, data.n, {data.p1, data.p2}, data.ncase, data.nctrl, data.associations};
  return ConsoleLogThrough(shape, end);
}

// ---- The cases -------------------------------------------------------------------------

struct OutputFailureCase {
  std::string name;
  DataSet data;
  // Makes one result file fail; called after the stale result files are written.
  std::function<void(const ScratchDir&)> arrange;
  LogEnd lastLine;                     // the last console line expected
  std::string error;                   // the expected error line
  std::vector<std::string> leftAlone;  // stale result files the run must not touch
  bool needsPermissions = false;       // permission checks do not apply to root
  // Largest file the run may write, to make a write fail (0 for no limit).
  std::uint64_t fileSizeLimit = 0;
};

void MakeDirectory(const ScratchDir& dir, const std::string& name) {
  std::filesystem::remove(dir / name);
  std::filesystem::create_directory(dir / name);
}

std::vector<OutputFailureCase> Cases() {
  // Files longer than this cannot be written: 24 bytes hold Tiny's and Planted's marginal
  // files (18 bytes), not Small's (45), Planted's record line or a run summary (33 and
  // more). A full disk fails a write the same way.
  const std::uint64_t kLimit = 24;
  const std::string kTooLarge = ": File too large";
  const LogEnd kLoaded = LogEnd::kLoaded;
  const LogEnd kCounted = LogEnd::kCounted;
  const auto nothing = [](const ScratchDir&) {};
  return {
      {"MarginalFileTooLarge", Small(), nothing, kLoaded,
       "error writing output file MarginalAssociation.txt" + kTooLarge, {kMarginal, kRecords, kSummary}, false,
       kLimit},
      {"RecordsFileTooLarge", Planted(), nothing, kCounted,
       "error writing output file AssociationRecords.txt" + kTooLarge, {kMarginal, kRecords, kSummary}, false,
       kLimit},
      {"SummaryFileTooLarge", Tiny(), nothing, kCounted, "error writing output file cputime.txt" + kTooLarge,
       {kMarginal, kRecords, kSummary}, false, kLimit},
      {"MarginalFileIsDirectory",
       Small(),
       [](const ScratchDir& d) { MakeDirectory(d, kMarginal); },
       kLoaded,
       "can't create output file MarginalAssociation.txt: Is a directory",
       {kRecords, kSummary}},
      {"RecordsFileIsDirectory",
       Small(),
       [](const ScratchDir& d) { MakeDirectory(d, kRecords); },
       kCounted,
       "can't create output file AssociationRecords.txt: Is a directory",
       {kMarginal, kSummary}},
      {"SummaryFileIsDirectory",
       Small(),
       [](const ScratchDir& d) { MakeDirectory(d, kSummary); },
       kCounted,
       "can't create output file cputime.txt: Is a directory",
       {kMarginal, kRecords}},
      {"ReadOnlyWorkingDirectory",
       Small(),
       [](const ScratchDir& d) {
         for (const char* name : kResultFiles) std::filesystem::remove(d / name);
         ::chmod(d.path().c_str(), 0555);
       },
       kLoaded,
       "can't create output file MarginalAssociation.txt: Permission denied",
       {},
       true},
      {"ReadOnlySummaryFile",
       Small(),
       [](const ScratchDir& d) { ::chmod((d / kSummary).c_str(), 0444); },
       kCounted,
       "can't create output file cputime.txt: Permission denied",
       {kMarginal, kRecords, kSummary},
       true},
  };
}

// Test names and failure messages show a case by its name.
void PrintTo(const OutputFailureCase& c, std::ostream* out) { *out << c.name; }

class OutputFailureTest
    : public testing::TestWithParam<std::tuple<OutputFailureCase, testing_support::Program>> {};

TEST_P(OutputFailureTest, FailsWithOneErrorLine) {
  const auto& [c, program] = GetParam();
  if (c.needsPermissions && ::geteuid() == 0) GTEST_SKIP() << "root is not bound by file permissions";
  ScratchDir dir;
  WriteDataSet(dir, c.data);
  for (const char* name : kResultFiles) dir.Write(name, Stale(name));
  c.arrange(dir);

  testing_support::ResourceLimits limits;
  limits.fileSizeBytes = c.fileSizeLimit;
  const RunResult result = RunProgram(program, dir.path(), {}, limits);

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, c.error + "\n");
  EXPECT_EQ(MaskSeconds(result.out), LogThrough(c.data, c.lastLine));
  for (const std::string& name : c.leftAlone) {
    EXPECT_EQ(dir.Read(name), Stale(name)) << name << " was changed although the run failed";
  }
  // The failed run removed its temporaries.
  for (const auto& [name, content] : testing_support::DirectorySnapshot(dir.path())) {
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailureTest,
                         testing::Combine(testing::ValuesIn(Cases()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         [](const testing::TestParamInfo<OutputFailureTest::ParamType>& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// The planted data set of RecordsFileOnFullDevice must really produce a record, or the
// case would not exercise a failed write: check the complete run on it.
TEST(OutputFailureBaseline, PlantedDataSetRecordsOnePair) {
  ScratchDir dir;
  const DataSet data = Planted();
  WriteDataSet(dir, data);
  const RunResult result = RunProgram(PAIRSCREEN_BIN, dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskSeconds(result.out), LogThrough(data, LogEnd::kComplete));
  const auto records = testing_support::SplitLines(dir.Read(kRecords));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("      0\t      0\t      1\t", 0), 0u) << records[0];
}

// ---- Storage that cannot be obtained ------------------------------------------------------

TEST(StorageFailure, GenotypeStoreBeyondAddressSpaceLimit) {
#ifdef PAIRSCREEN_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // 2 samples and 500000 SNPs: a 2 MB file, but 3 million separately allocated bit
  // planes (about 100 MB with their pointers), well beyond a 64 MB address space, while
  // the scan and the census need a few MB. The store is created after the census.
  constexpr int kSnps = 500000;
  std::string caseRow = "1", controlRow = "0";
  caseRow.reserve(2 * kSnps + 2);
  controlRow.reserve(2 * kSnps + 2);
  for (int s = 0; s < kSnps; ++s) {
    caseRow += " 0";
    controlRow += " 2";
  }
  ScratchDir dir;
  dir.Write("filenamelist.txt", "d1\n");
  dir.Write("d1", caseRow + "\n" + controlRow + "\n");
  for (const char* name : kResultFiles) dir.Write(name, Stale(name));

  // The processor time is capped too, so that a run that is not stopped by the limit ends
  // with a signal (and the test fails) instead of screening for hours.
  const RunResult result =
      RunProgram(PAIRSCREEN_BIN, dir.path(), {}, testing_support::ResourceLimits{std::uint64_t{64} << 20, 120});

  EXPECT_EQ(result.exitStatus, 1) << "the run must end by itself, not by a signal";
  EXPECT_EQ(result.err, "out of memory: the storage this data set needs cannot be obtained\n");
  const std::string expectedLog =
      "start loading ...\n"
      "start getting data size of file 1: d1\n"
      "cputime for getting data size: S seconds.\n"
      "n = 2\n"
      "DataSize 1-th file: p[1] = 500000 \n"
      "p = 500000\n"
      "d1\n"
      "total sample: 2 (ncase = 1; nctrl = 1).\n"
      "nLongIntcase = 1; nLongIntctrl = 1.\n";
  EXPECT_EQ(MaskSeconds(result.out), expectedLog);
  for (const char* name : kResultFiles) EXPECT_EQ(dir.Read(name), Stale(name)) << name;
}

}  // namespace
