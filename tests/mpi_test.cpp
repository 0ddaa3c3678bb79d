// pairscreen-mpi under mpirun on this machine: for 1, 2 and 4 ranks and several threads
// per rank, the files and console log of one pairscreen-mt run, byte for byte, with the
// report page and the covariate follow-up too.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "share_support.h"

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

// The covariate follow-up reads the genotypes of pairs from any rank's share.
INSTANTIATE_TEST_SUITE_P(Covariates, MpiRanks, testing::ValuesIn(share_testing::CovariateCases()),
                         [](const testing::TestParamInfo<DataSetCase>& info) { return info.param.name; });

}  // namespace
