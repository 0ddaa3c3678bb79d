// What the run log and the terminal tell of a run's steps: the phases' seconds in the order
// they ran (the follow-up and the page on lines of their own), a resumed run's tiles from its
// checkpoint, and a shard's line that names a checkpoint only when there is one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include <unistd.h>

#include "share_support.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;

namespace fs = std::filesystem;

struct Fileset {
  Fileset() {
    for (const char* name : {"study.bed", "study.bim", "study.fam", "study.covar"}) {
      fs::copy_file(fs::path(EXAMPLES_DIR) / "plink" / name, dir / name);
    }
  }
  RunResult Run(std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"--bfile", "study", "--out", "o", "--threads", "2", "--no-progress"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
  }
  ScratchDir dir;
};

TEST(RunLog, PhasesInTheOrderTheyRanEachOnItsLine) {
  Fileset set;
  ASSERT_EQ(set.Run({"--covar", "study.covar", "--report"}).exitStatus, 0);
  std::vector<std::string> phases;
  for (const std::string& line : SplitLines(ReadFile(set.dir / "o.log"))) {
    if (line.rfind("seconds ", 0) == 0) phases.push_back(line.substr(0, line.find(':')));
  }
  const std::vector<std::string> expected = {"seconds reading the shape", "seconds loading", "seconds marginal test",
                                             "seconds screening",         "seconds writing", "seconds follow-up",
                                             "seconds report page"};
  EXPECT_EQ(phases, expected);
}

TEST(RunLog, ResumedRunTellsTheTilesItsCheckpointGave) {
  Fileset set;
  const RunResult first = set.Run({"--checkpoint", "ckpt"});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.err, "") << "nothing was resumed";
  const std::string log = ReadFile(set.dir / "o.log");
  // Every tile of the finished run is in its checkpoint: the run again screens none.
  const RunResult again = set.Run({"--checkpoint", "ckpt"});
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  const std::vector<std::string> lines = SplitLines(again.err);
  ASSERT_EQ(lines.size(), 1u) << again.err;
  unsigned long long restored = 0, total = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "resumed from ckpt: %llu of %llu tiles from the checkpoint", &restored, &total), 2)
      << lines[0];
  EXPECT_GT(total, 0u);
  EXPECT_EQ(restored, total);
  // The run log keeps the line, where the stream's copy is lost with the job's output.
  const std::vector<std::string> logLines = SplitLines(ReadFile(set.dir / "o.log"));
  EXPECT_NE(std::find(logLines.begin(), logLines.end(), lines[0]), logLines.end()) << ReadFile(set.dir / "o.log");
  EXPECT_EQ(log.find("resumed from"), std::string::npos) << "the first run resumed nothing";
  EXPECT_EQ(testing_support::MaskSeconds(again.out), testing_support::MaskSeconds(first.out));
}

TEST(RunLog, ShardLineNamesTheCheckpointOnlyWhenGivenOne) {
  Fileset set;
  const RunResult plain = set.Run({"--shard", "1/2"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_NE(plain.out.find("shard 1 of 2: "), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("from the checkpoint"), std::string::npos) << plain.out;
  const RunResult kept = set.Run({"--shard", "2/2", "--checkpoint", "ckpt-2"});
  ASSERT_EQ(kept.exitStatus, 0) << kept.err;
  EXPECT_NE(kept.out.find(" tiles (0 from the checkpoint), "), std::string::npos) << kept.out;
}

#ifdef PAIRSCREEN_MPI_BIN
// OpenMPI binds each of a few ranks to one core: threads beyond it would share it.
TEST(MpiBinding, RanksBoundToOneCoreWarnOnTheErrorStream) {
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "two cores are needed to bind two ranks apart";
  Fileset set;
  const auto run = [&](const std::string& binding) {
    std::vector<std::string> arguments = {"-np", "2", "--bind-to", binding, PAIRSCREEN_MPI_BIN, "--bfile", "study",
                                          "--out", "o", "--threads", "3", "--no-progress"};
    if (::geteuid() == 0) arguments.insert(arguments.begin(), "--allow-run-as-root");
    return RunProgram(mpirun, set.dir.path(), arguments);
  };
  const RunResult bound = run("core");
  ASSERT_EQ(bound.exitStatus, 0) << bound.err;
  for (const char* rank : {"rank 0", "rank 1"}) {
    EXPECT_NE(bound.err.find(std::string("pairscreen-mpi: warning: ") + rank + " runs 3 threads on 1 core (the launcher bound it there), so they share it; "),
              std::string::npos)
        << bound.err;
  }
  EXPECT_NE(bound.err.find("--bind-to none"), std::string::npos);
  const RunResult unbound = run("none");
  ASSERT_EQ(unbound.exitStatus, 0) << unbound.err;
  EXPECT_EQ(unbound.err.find("warning"), std::string::npos) << unbound.err;
}
#endif

}  // namespace
