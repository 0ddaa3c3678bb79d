// A run's result set replaced whole or not at all: a rename that fails at any step of the
// sequence leaves every previous file as it was (and no new one, backup or temporary), and
// a terminating signal sent within the sequence takes effect only on a whole new set.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/replaced_file.h"
#include "core/run_error.h"
#include "test_support.h"

namespace pairscreen {
namespace {

using testing_support::DirectorySnapshot;
using testing_support::ScratchDir;

// The set a run writes: some files there before (old content), some new; names as the
// programs' (the specified files and the tables).
const std::vector<std::string> kNames = {"MarginalAssociation.txt", "AssociationRecords.txt", "cputime.txt",
                                         "out.pairs.tsv", "out.snps.tsv", "out.log"};
const std::vector<std::string> kOld = {"MarginalAssociation.txt", "cputime.txt", "out.snps.tsv", "out.log"};

// Renames done by the next CommitReplacedFiles; the one numbered failAt fails with EBUSY (as on a
// bind-mounted file), or raises SIGTERM before it when raiseAt.
int renames = 0;
int failAt = -1;
int raiseAt = -1;
int CountingRename(const char* from, const char* to) {
  const int step = renames++;
  if (step == raiseAt) ::raise(SIGTERM);
  if (step == failAt) {
    errno = EBUSY;
    return -1;
  }
  return std::rename(from, to);
}

void WriteOldSet(const ScratchDir& dir) {
  for (const std::string& name : kOld) dir.Write(name, "old " + name + "\n");
}

// Writes the new set under temporary names, ready to commit.
std::vector<std::unique_ptr<ReplacedFile>> NewSet(const ScratchDir& dir) {
  std::vector<std::unique_ptr<ReplacedFile>> files;
  for (const std::string& name : kNames) {
    files.push_back(std::make_unique<ReplacedFile>((dir / name).string()));
    files.back()->out().Print("new %s\n", name.c_str());
  }
  return files;
}

std::vector<ReplacedFile*> Pointers(const std::vector<std::unique_ptr<ReplacedFile>>& files) {
  std::vector<ReplacedFile*> set;
  for (const auto& file : files) set.push_back(file.get());
  return set;
}

std::map<std::string, std::string> NewSnapshot() {
  std::map<std::string, std::string> snapshot;
  for (const std::string& name : kNames) snapshot[name] = "new " + name + "\n";
  return snapshot;
}

// Every rename of the sequence in turn fails: 4 backups, then 6 new files into place.
TEST(CommitReplacedFiles, ARenameFailingAtAnyStepLeavesThePreviousSet) {
  const int steps = static_cast<int>(kOld.size() + kNames.size());
  for (int step = 0; step < steps; ++step) {
    ScratchDir dir;
    WriteOldSet(dir);
    const auto before = DirectorySnapshot(dir.path());
    {
      auto files = NewSet(dir);
      renames = 0;
      failAt = step;
      SetCommitRenameForTesting(CountingRename);
      std::string error;
      try {
        CommitReplacedFiles(Pointers(files));
      } catch (const RunError& e) {
        error = e.what();
      }
      SetCommitRenameForTesting(nullptr);
      failAt = -1;
      EXPECT_NE(error.find("Device or resource busy"), std::string::npos) << "step " << step << ": " << error;
    }
    EXPECT_EQ(DirectorySnapshot(dir.path()), before) << "step " << step;
  }
}

TEST(CommitReplacedFiles, ReplacesTheWholeSetAndLeavesNoBackup) {
  ScratchDir dir;
  WriteOldSet(dir);
  dir.Write("out.top.tsv", "not in this run's set\n");
  {
    auto files = NewSet(dir);
    CommitReplacedFiles(Pointers(files));
  }
  auto expected = NewSnapshot();
  expected["out.top.tsv"] = "not in this run's set\n";
  EXPECT_EQ(DirectorySnapshot(dir.path()), expected);
}

// SIGTERM at every step of the sequence, in a child process: the child dies of it, after
// the set is whole and new, with no backup or temporary left.
TEST(CommitReplacedFiles, ASignalInTheWindowTakesEffectOnAWholeSet) {
  const int steps = static_cast<int>(kOld.size() + kNames.size());
  for (int step = 0; step < steps; ++step) {
    ScratchDir dir;
    WriteOldSet(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto files = NewSet(dir);
      renames = 0;
      raiseAt = step;
      SetCommitRenameForTesting(CountingRename);
      CommitReplacedFiles(Pointers(files));
      ::_exit(0);  // not reached: the held signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "step " << step << " status " << status;
    EXPECT_EQ(DirectorySnapshot(dir.path()), NewSnapshot()) << "step " << step;
  }
}

}  // namespace
}  // namespace pairscreen
