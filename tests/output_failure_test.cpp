// pairscreen when its results cannot be written or its storage cannot be obtained: the
// run must end with exit status 1 and one error line naming the file (or the storage),
// its console log must stop before the failed phase's lines, and the result files the
// run had not reached yet must be left as they were.
//
// The expected error lines are written out by hand; the expected console log is the
// run's log, restated from its line formats, cut after the last line printed before the
// failing phase.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define PAIRSCREEN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAIRSCREEN_TEST_ASAN 1
#endif
#endif

namespace {

using testing_support::MaskSeconds;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

constexpr const char* kMarginal = "MarginalAssociation.txt";
constexpr const char* kRecords = "AssociationRecords.txt";
constexpr const char* kSummary = "cputime.txt";
const std::vector<std::string> kResultFiles = {kMarginal, kRecords, kSummary};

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

int Words(int samples) { return (samples + 63) / 64; }

// The console log of a complete run on the data set (masked seconds), line by line.
std::vector<std::string> FullLog(const DataSet& data) {
  return {"start loading ...",
          "start getting data size of file 1: d1",
          "start getting data size of file 2: d2",
          "cputime for getting data size: S seconds.",
          "n = " + std::to_string(data.n),
          "DataSize 1-th file: p[1] = " + std::to_string(data.p1) + " ",
          "DataSize 2-th file: p[2] = " + std::to_string(data.p2) + " ",
          "p = " + std::to_string(data.p1 + data.p2),
          "d1",
          "total sample: " + std::to_string(data.n) + " (ncase = " + std::to_string(data.ncase) +
              "; nctrl = " + std::to_string(data.nctrl) + ").",
          "nLongIntcase = " + std::to_string(Words(data.ncase)) +
              "; nLongIntctrl = " + std::to_string(Words(data.nctrl)) + ".",
          "Loading data in file 1: d1",
          "Loading data in file 2: d2",
          "cputime for loading data: S seconds",
          "The chisquare threshold of partial association:  40.0",
          "The chisquare threshold of full association:  60.0",
          "AssociationCount = " + std::to_string(data.associations) + " ",
          "cputime: S"};
}

// The log up to and including the first line that begins with `last`.
std::string LogThrough(const DataSet& data, const std::string& last) {
  std::string log;
  for (const std::string& line : FullLog(data)) {
    log += line + "\n";
    if (line.rfind(last, 0) == 0) return log;
  }
  throw std::logic_error("no log line begins with " + last);
}

// ---- The cases -------------------------------------------------------------------------

struct OutputFailureCase {
  std::string name;
  DataSet data;
  // Makes one result file fail; called after the stale result files are written.
  std::function<void(const ScratchDir&)> arrange;
  std::string lastLine;                // beginning of the last console line expected
  std::string error;                   // the expected error line
  std::vector<std::string> leftAlone;  // stale result files the run must not touch
  bool needsPermissions = false;       // permission checks do not apply to root
};

void LinkTo(const ScratchDir& dir, const std::string& name, const std::string& target) {
  std::filesystem::remove(dir / name);
  std::filesystem::create_symlink(target, dir / name);
}

void MakeDirectory(const ScratchDir& dir, const std::string& name) {
  std::filesystem::remove(dir / name);
  std::filesystem::create_directory(dir / name);
}

std::vector<OutputFailureCase> Cases() {
  const std::string kFull = ": No space left on device";
  const std::string kLoaded = "cputime for loading data";
  const std::string kCounted = "AssociationCount";
  return {
      {"MarginalFileOnFullDevice",
       Small(),
       [](const ScratchDir& d) { LinkTo(d, kMarginal, "/dev/full"); },
       kLoaded,
       "error writing output file MarginalAssociation.txt" + kFull,
       {kRecords, kSummary}},
      {"RecordsFileOnFullDevice",
       Planted(),
       [](const ScratchDir& d) { LinkTo(d, kRecords, "/dev/full"); },
       kCounted,
       "error writing output file AssociationRecords.txt" + kFull,
       {kSummary}},
      {"SummaryFileOnFullDevice",
       Small(),
       [](const ScratchDir& d) { LinkTo(d, kSummary, "/dev/full"); },
       kCounted,
       "error writing output file cputime.txt" + kFull,
       {}},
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
       {kSummary}},
      {"SummaryFileIsDirectory",
       Small(),
       [](const ScratchDir& d) { MakeDirectory(d, kSummary); },
       kCounted,
       "can't create output file cputime.txt: Is a directory",
       {}},
      {"MarginalFileInMissingDirectory",
       Small(),
       [](const ScratchDir& d) { LinkTo(d, kMarginal, "no-such-directory/MarginalAssociation.txt"); },
       kLoaded,
       "can't create output file MarginalAssociation.txt: No such file or directory",
       {kRecords, kSummary}},
      {"ReadOnlyWorkingDirectory",
       Small(),
       [](const ScratchDir& d) {
         for (const std::string& name : kResultFiles) std::filesystem::remove(d / name);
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
       {kSummary},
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
  for (const std::string& name : kResultFiles) dir.Write(name, Stale(name));
  c.arrange(dir);

  const RunResult result = RunProgram(program, dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, c.error + "\n");
  EXPECT_EQ(MaskSeconds(result.out), LogThrough(c.data, c.lastLine));
  for (const std::string& name : c.leftAlone) {
    EXPECT_EQ(dir.Read(name), Stale(name)) << name << " was changed although the run failed before it";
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
  EXPECT_EQ(MaskSeconds(result.out), LogThrough(data, "cputime: "));
  const auto records = testing_support::SplitLines(dir.Read(kRecords));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("      0\t      0\t      1\t", 0), 0u) << records[0];
}

// ---- Storage that cannot be obtained ------------------------------------------------------

// Runs program in dir with its address space limited to limitBytes. The processor time
// is capped too, so that a run that is not stopped by the limit ends with a signal (and
// the test fails) instead of screening for hours.
RunResult RunWithAddressSpaceLimit(const std::string& program, const std::filesystem::path& dir,
                                   rlim_t limitBytes) {
  const std::filesystem::path outPath = dir.parent_path() / (dir.filename().string() + ".out");
  const std::filesystem::path errPath = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    const struct rlimit space = {limitBytes, limitBytes};
    const struct rlimit seconds = {120, 120};
    if (::setrlimit(RLIMIT_AS, &space) != 0 || ::setrlimit(RLIMIT_CPU, &seconds) != 0) ::_exit(126);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = testing_support::ReadFile(outPath);
  result.err = testing_support::ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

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
  for (const std::string& name : kResultFiles) dir.Write(name, Stale(name));

  const RunResult result = RunWithAddressSpaceLimit(PAIRSCREEN_BIN, dir.path(), rlim_t{64} << 20);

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
  for (const std::string& name : kResultFiles) EXPECT_EQ(dir.Read(name), Stale(name)) << name;
}

}  // namespace
