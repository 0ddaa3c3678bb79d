// --checkpoint: a run killed (SIGKILL) at a random moment and started again with the same
// checkpoint ends with the files of an uninterrupted run, for whole runs, shards and
// MPI ranks, also with the interaction test's sample and list for the report page; a
// checkpoint whose tail is torn or damaged loses that tail only; a checkpoint of another
// run or of another version is refused before anything is written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exec/screened_tile.h"
#include "share_support.h"

namespace {

namespace fs = std::filesystem;
using share_testing::DataSetCase;
using share_testing::Results;
using share_testing::With;
using share_testing::Workspace;
using testing_support::RunProgram;
using testing_support::RunResult;

// A data set whose run takes about half a second on 2 threads.
void Slow(const fs::path& dir) {
  testing_support::MakeDataSet(dir, {"--format", "bed", "--samples", "3000", "--snps", "6000", "--missing", "0.03",
                                     "--planted", "3", "--planted-effect", "0.4", "--seed", "21"});
}
const DataSetCase kSlow{"Slow", Slow, {"--bfile", "data", "--out", "t", "--top", "25"}};

// Starts the program in dir and kills it after `delay`; true when it was killed before
// it ended by itself.
bool RunAndKill(const std::string& program, const fs::path& dir, const std::vector<std::string>& arguments,
                std::chrono::microseconds delay) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// Runs the program once to the end in dir and returns how long it took, at least 20 ms:
// kill moments drawn within it land midway however fast the build and however loaded
// the machine.
std::int64_t UninterruptedRunMicroseconds(const fs::path& dir, const std::vector<std::string>& arguments) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir, arguments).exitStatus, 0);
  return std::max<std::int64_t>(
      20000, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
}

void RemoveResults(const fs::path& dir, const std::set<std::string>& inputs, bool keepCheckpoints) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) || (keepCheckpoints && name.rfind("ckpt", 0) == 0)) continue;
    fs::remove_all(entry.path());
  }
}

TEST(Checkpoint, RunsKilledAtRandomMomentsAndResumedGiveTheUninterruptedFiles) {
  const auto expected = share_testing::WholeRun(kSlow, 2);
  Workspace space(kSlow);
  const std::vector<std::string> options = With(kSlow.options, {"--threads", "2", "--checkpoint", "ckpt"});
  // The moments are drawn within the time an uninterrupted run takes here and now.
  const std::int64_t runMicroseconds = UninterruptedRunMicroseconds(space.dir.path(), options);
  std::mt19937 random(20240601);
  int killedMidway = 0;
  for (int iteration = 0; iteration < 20; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    RemoveResults(space.dir.path(), space.inputs, false);
    // Killed once or twice, each time at a random moment of the run, then left to end.
    const int kills = 1 + static_cast<int>(random() % 2);
    for (int k = 0; k < kills; ++k) {
      const auto delay = std::chrono::microseconds(runMicroseconds / 20 + random() % (runMicroseconds * 17 / 20));
      killedMidway += RunAndKill(PAIRSCREEN_MT_BIN, space.dir.path(), options, delay) ? 1 : 0;
    }
    const RunResult resumed = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    ASSERT_EQ(Results(space.dir.path(), space.inputs, resumed.out), expected);
  }
  EXPECT_GT(killedMidway, 10);
}

TEST(Checkpoint, ShardsAndRanksKilledAndResumedGiveTheUninterruptedFiles) {
  const auto expected = share_testing::WholeRun(kSlow, 2);
  std::mt19937 random(7);
  Workspace space(kSlow);
  int restored = 0;
  for (int iteration = 0; iteration < 3; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    RemoveResults(space.dir.path(), space.inputs, false);
    for (int k = 1; k <= 3; ++k) {
      const auto options = With(kSlow.options, {"--threads", "2", "--shard", std::to_string(k) + "/3", "--checkpoint",
                                                "ckpt-" + std::to_string(k)});
      RunAndKill(PAIRSCREEN_MT_BIN, space.dir.path(), options, std::chrono::microseconds(50000 + random() % 250000));
      const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options);
      ASSERT_EQ(shard.exitStatus, 0) << shard.err;
      restored += shard.out.find(" (0 from the checkpoint)") == std::string::npos ? 1 : 0;
    }
    const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), {"--merge", "t"});
    ASSERT_EQ(merge.exitStatus, 0) << merge.err;
    ASSERT_EQ(share_testing::WithoutMergeNotes(Results(space.dir.path(), space.inputs, merge.out), "t.log"), expected);
  }
  // Some kill must have come after a tile was kept, or nothing was resumed. A sanitizer
  // build is slow enough for every kill to come before, which proves nothing either way.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_GT(restored, 0);
#endif
#ifdef PAIRSCREEN_MPI_BIN
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  for (int iteration = 0; iteration < 3; ++iteration) {
    SCOPED_TRACE("MPI iteration " + std::to_string(iteration));
    RemoveResults(space.dir.path(), space.inputs, false);
    const auto arguments =
        share_testing::MpirunArguments(2, PAIRSCREEN_MPI_BIN, With(kSlow.options, {"--threads", "2", "--checkpoint", "ckpt"}));
    RunAndKill(mpirun, space.dir.path(), arguments, std::chrono::microseconds(300000 + random() % 400000));
    const RunResult resumed = RunProgram(mpirun, space.dir.path(), arguments);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    ASSERT_EQ(Results(space.dir.path(), space.inputs, resumed.out), expected);
  }
#endif
}

// The interaction test's p-values of the sampled pairs and its first-ranked pairs travel
// with the checkpoint's tiles: the page's interaction QQ plot and lambda come out as an
// uninterrupted run's (a run of about four seconds on 2 threads, most of it the exact fits
// of a million sampled pairs).
TEST(Checkpoint, ResumedRunKeepsTheInteractionTestsPage) {
  const DataSetCase data{"SlowInteractionReport", Slow, With(kSlow.options, {"--interaction", "--report"})};
  const auto expected = share_testing::WholeRun(data, 2);
  ASSERT_NE(expected.at("t.report.html").find("id=\"qq-interaction\""), std::string::npos);
  Workspace space(data);
  const std::vector<std::string> options = With(data.options, {"--threads", "2", "--checkpoint", "ckpt"});
  std::mt19937 random(22);
  int restored = 0;
  for (int iteration = 0; iteration < 3; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    RemoveResults(space.dir.path(), space.inputs, false);
    RunAndKill(PAIRSCREEN_MT_BIN, space.dir.path(), options, std::chrono::microseconds(500000 + random() % 2000000));
    const RunResult resumed = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    restored += resumed.err.find("tiles from the checkpoint") != std::string::npos ? 1 : 0;
    ASSERT_EQ(Results(space.dir.path(), space.inputs, resumed.out), expected);
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_GT(restored, 0);
#endif
}

// The slow data set's genotypes as a bgzipped, indexed VCF, and as the fileset and the
// BCF beside it.
void SlowVcf(const fs::path& dir) {
  for (const char* format : {"vcf", "bed", "bcf"}) {
    testing_support::MakeDataSet(dir, {"--format", format, "--samples", "3000", "--snps", "6000", "--missing", "0.03",
                                       "--planted", "3", "--planted-effect", "0.4", "--seed", "21"});
  }
}

// A VCF run is resumed as a fileset's is; its checkpoint names the VCF, so a run of the
// fileset or the BCF of the same genotypes is another run.
TEST(Checkpoint, AVcfRunKilledAndResumedGivesTheUninterruptedFiles) {
  const DataSetCase data{
      "SlowVcf", SlowVcf, {"--vcf", "data.vcf.gz", "--pheno", "data.pheno", "--pheno-name", "PHENO", "--out", "t", "--top", "25"}};
  const auto expected = share_testing::WholeRun(data, 2);
  Workspace space(data);
  const std::vector<std::string> options = With(data.options, {"--threads", "2", "--checkpoint", "ckpt"});
  // Kills land after the VCF is read (about a fifth of the run), within the screen.
  const std::int64_t runMicroseconds = UninterruptedRunMicroseconds(space.dir.path(), options);
  std::mt19937 random(24);
  int restored = 0;
  for (int iteration = 0; iteration < 4; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    RemoveResults(space.dir.path(), space.inputs, false);
    const auto delay = std::chrono::microseconds(runMicroseconds * 2 / 5 + random() % (runMicroseconds / 2));
    RunAndKill(PAIRSCREEN_MT_BIN, space.dir.path(), options, delay);
    const RunResult resumed = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    restored += resumed.err.find("tiles from the checkpoint") != std::string::npos ? 1 : 0;
    ASSERT_EQ(Results(space.dir.path(), space.inputs, resumed.out), expected);
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_GT(restored, 0);
#endif
  RemoveResults(space.dir.path(), space.inputs, true);
  const std::vector<std::string> tail = {"--pheno", "data.pheno", "--pheno-name", "PHENO", "--out", "t", "--top", "25",
                                         "--threads", "2", "--checkpoint", "ckpt"};
  const std::vector<std::vector<std::string>> others = {With({"--bfile", "data"}, tail),
                                                        With({"--vcf", "data.bcf"}, tail)};
  for (const auto& arguments : others) {
    SCOPED_TRACE(arguments[1]);
    const auto before = testing_support::DirectorySnapshot(space.dir.path());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("ckpt: a checkpoint of another run"), std::string::npos) << run.err;
    EXPECT_EQ(testing_support::DirectorySnapshot(space.dir.path()), before);
  }
}

// A record as the checkpoint frames it: the payload's length and CRC-32, then the payload.
std::string FramedRecord(const std::string& payload) {
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  const std::uint32_t crc = pairscreen::Checksum(payload.data(), payload.size());
  return std::string(reinterpret_cast<const char*>(&length), sizeof length) +
         std::string(reinterpret_cast<const char*>(&crc), sizeof crc) + payload;
}

// Cut or damaged at any byte, a checkpoint keeps the tiles before the cut.
TEST(Checkpoint, TornOrDamagedTailLosesOnlyTheTail) {
  const DataSetCase data = share_testing::DataSetCases()[3];
  const auto expected = share_testing::WholeRun(data);
  Workspace space(data);
  const auto options = With(data.options, {"--checkpoint", "ckpt"});
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options).exitStatus, 0);
  const std::string whole = testing_support::ReadFile(space.dir / "ckpt");
  std::mt19937 random(3);
  for (int trial = 0; trial < 8; ++trial) {
    const std::size_t cut = random() % whole.size();
    std::string bytes = whole.substr(0, cut);
    if (trial % 2 == 1 && cut > 0) bytes[random() % cut] ^= 0x40;  // and a flipped bit before the cut
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    testing_support::WriteFile(space.dir / "ckpt", bytes);
    RemoveResults(space.dir.path(), space.inputs, true);
    const RunResult resumed = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), options);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    ASSERT_EQ(Results(space.dir.path(), space.inputs, resumed.out), expected);
  }
}

TEST(Checkpoint, OfAnotherRunIsRefusedAndNothingWritten) {
  const DataSetCase data = share_testing::DataSetCases()[1];
  Workspace space(data);
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--checkpoint", "ckpt"})).exitStatus, 0);
  RemoveResults(space.dir.path(), space.inputs, true);
  testing_support::WriteFile(space.dir / "ckpt-text", "not a checkpoint at all, but some notes of the user\n");
  // A whole checkpoint of the first layout, whose tiles had no sampled interaction p-values.
  testing_support::WriteFile(space.dir / "ckpt-old", FramedRecord("pairscreen checkpoint 1\npairscreen run fingerprint 1\n"));
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--out", "t", "--top", "13", "--checkpoint", "ckpt"}, "ckpt: a checkpoint of another run"},
      {{"--out", "t", "--top", "12", "--marginal-gate", "25", "--checkpoint", "ckpt"}, "ckpt: a checkpoint of another run"},
      {With(data.options, {"--shard", "1/2", "--checkpoint", "ckpt"}), "ckpt: a checkpoint of another run"},
      {With(data.options, {"--checkpoint", "ckpt-text"}), "ckpt-text: not a checkpoint of pairscreen"},
      {With(data.options, {"--checkpoint", "ckpt-old"}), "ckpt-old: a checkpoint of another version of pairscreen"},
  };
  for (const auto& [arguments, line] : refused) {
    const auto before = testing_support::DirectorySnapshot(space.dir.path());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_EQ(testing_support::SplitLines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(testing_support::DirectorySnapshot(space.dir.path()), before);
  }
}

}  // namespace
