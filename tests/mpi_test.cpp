// pairscreen-mpi under mpirun on this machine: for 1, 2 and 4 ranks and several threads
// per rank, the files and console log of one pairscreen-mt run, byte for byte, with the
// report page and the covariate follow-up too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "share_support.h"
#include "test_support.h"

namespace {

using share_testing::DataSetCase;
using share_testing::Results;
using share_testing::With;
using share_testing::Workspace;
using testing_support::RunProgram;
using testing_support::RunResult;

class MpiRanks : public testing::TestWithParam<DataSetCase> {};

TEST_P(MpiRanks, GiveTheFilesOfPairscreenMt) {
#ifndef PAIRSCREEN_MPI_BIN
  GTEST_SKIP() << "pairscreen-mpi was not built (no MPI found)";
#else
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  const DataSetCase data = GetParam();
  const auto expected = share_testing::WholeRun(data);
  for (const int ranks : {1, 2, 4}) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE("ranks: " + std::to_string(ranks) + ", threads: " + std::to_string(threads));
      Workspace space(data);
      const RunResult run =
          RunProgram(mpirun, space.dir.path(),
                     share_testing::MpirunArguments(ranks, PAIRSCREEN_MPI_BIN,
                                                    With(data.options, {"--threads", std::to_string(threads)})));
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(Results(space.dir.path(), space.inputs, run.out), expected);
    }
  }
#endif
}

// The MPI program names itself, not pairscreen-mt, in what it prints and in its log, and
// the log says how many ranks screened.
TEST(MpiProgram, NamesItselfAndItsRanks) {
#ifndef PAIRSCREEN_MPI_BIN
  GTEST_SKIP() << "pairscreen-mpi was not built (no MPI found)";
#else
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  const auto run = [&](int ranks, const std::vector<std::string>& options, const Workspace& space) {
    return RunProgram(mpirun, space.dir.path(), share_testing::MpirunArguments(ranks, PAIRSCREEN_MPI_BIN, options));
  };
  const DataSetCase data = share_testing::DataSetCases()[1];  // the example data set with tables
  Workspace space(data);
  const RunResult version = run(1, {"--version"}, space);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out.rfind("pairscreen-mpi ", 0), 0u) << version.out;
  const RunResult help = run(1, {"--help"}, space);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("pairscreen-mpi"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("pairscreen-mt"), std::string::npos) << help.out;
  const RunResult bad = run(1, {"--threads", "0"}, space);
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_EQ(bad.err.rfind("pairscreen-mpi: ", 0), 0u) << bad.err;
  const RunResult screened = run(2, With(data.options, {"--threads", "1"}), space);
  ASSERT_EQ(screened.exitStatus, 0) << screened.err;
  const std::vector<std::string> log = testing_support::SplitLines(testing_support::ReadFile(space.dir.path() / "t.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].rfind("pairscreen-mpi ", 0), 0u) << log[0];
  EXPECT_NE(std::find(log.begin(), log.end(), "ranks: 2"), log.end());
#endif
}

INSTANTIATE_TEST_SUITE_P(DataSets, MpiRanks, testing::ValuesIn(share_testing::DataSetCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Scans, MpiRanks, testing::ValuesIn(share_testing::ScanCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// The covariate follow-up reads the genotypes of pairs from any rank's share.
INSTANTIATE_TEST_SUITE_P(Covariates, MpiRanks, testing::ValuesIn(share_testing::CovariateCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

// A failure on any rank, at any phase, ends the whole job within seconds with one error
// line, whether one rank fails (the others would wait for it in the gather) or all do.
struct FailingJob {
  std::string name;
  int ranks;
  std::function<void(const testing_support::ScratchDir&)> make;
  std::vector<std::string> options;
  std::string error;  // the line, once on the error stream
};

void PrintTo(const FailingJob& c, std::ostream* out) { *out << c.name; }

const std::string kFixture = std::string(FIXTURES_DIR) + "/plink/small";

std::vector<FailingJob> FailingJobs() {
  return {
      {"LastRankRefusesItsCheckpoint", 2, [](const testing_support::ScratchDir& d) { d.Write("ck.rank-2-of-2", "hello"); },
       {"--bfile", kFixture, "--out", "out", "--checkpoint", "ck"},
       "ck.rank-2-of-2: not a checkpoint of pairscreen; remove it or give another --checkpoint file"},
      {"MiddleRankRefusesItsCheckpoint", 3, [](const testing_support::ScratchDir& d) { d.Write("ck.rank-2-of-3", "hello"); },
       {"--bfile", kFixture, "--out", "out", "--checkpoint", "ck"},
       "ck.rank-2-of-3: not a checkpoint of pairscreen; remove it or give another --checkpoint file"},
      {"FirstRankRefusesItsCheckpoint", 3, [](const testing_support::ScratchDir& d) { d.Write("ck.rank-1-of-3", "hello"); },
       {"--bfile", kFixture, "--out", "out", "--checkpoint", "ck"},
       "ck.rank-1-of-3: not a checkpoint of pairscreen; remove it or give another --checkpoint file"},
      {"EveryRankMissesTheFileset", 3, [](const testing_support::ScratchDir&) {}, {"--bfile", "none", "--out", "out"},
       "none.fam: cannot open: No such file or directory"},
      // Rank 0 alone writes, after the gather: the others have ended by then.
      {"FirstRankCannotWriteAfterTheGather", 3,
       [](const testing_support::ScratchDir& d) { std::filesystem::create_directory(d / "out.top.tsv"); },
       {"--bfile", kFixture, "--out", "out", "--top", "5"}, "can't create output file out.top.tsv: Is a directory"},
      {"EveryRankReadsABadCommandLine", 3, [](const testing_support::ScratchDir&) {}, {"--bfile", "none"},
       "pairscreen-mpi: --bfile needs --out (see pairscreen-mpi --help)"},
  };
}

class MpiFailure : public testing::TestWithParam<FailingJob> {};

TEST_P(MpiFailure, EndsTheJobWithOneLine) {
#ifndef PAIRSCREEN_MPI_BIN
  GTEST_SKIP() << "pairscreen-mpi was not built (no MPI found)";
#else
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  const FailingJob& c = GetParam();
  testing_support::ScratchDir dir;
  c.make(dir);
  testing_support::ResourceLimits limits;
  limits.wallSeconds = 60;  // a job left waiting for a failed rank is ended, and fails the test
  const RunResult run =
      RunProgram(mpirun, dir.path(), share_testing::MpirunArguments(c.ranks, PAIRSCREEN_MPI_BIN, c.options), limits);
  EXPECT_GT(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = testing_support::SplitLines(run.err);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), c.error), 1) << run.err;
  for (const char* table : {"out.pairs.tsv", "out.snps.tsv", "out.log"}) EXPECT_FALSE(dir.Exists(table)) << table;
#endif
}

INSTANTIATE_TEST_SUITE_P(Jobs, MpiFailure, testing::ValuesIn(FailingJobs()),
                         [](const testing::TestParamInfo<FailingJob>& info) { return info.param.name; });

}  // namespace
