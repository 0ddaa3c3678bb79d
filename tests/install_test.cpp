// The install as a user makes it: `cmake --install` into a scratch prefix, then the
// installed programs run from there on the bundled data sets, as the README's walk does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::PairsOfTable;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;

namespace fs = std::filesystem;

// One install for every test of this file: it copies a few megabytes.
class InstalledTree : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The prefix directory must exist first, since it
  // serves both as the working directory of `cmake --install` and as the parent of its target,
  // `usr`. The result is kept rather than checked here, so that SetUp can report it for each test.
  static void SetUpTestSuite() {
    prefix_ = new ScratchDir();
    install_ = RunProgram(CMAKE_COMMAND_PATH, prefix_->path(),
                          {"--install", BUILD_DIR, "--prefix", (prefix_->path() / "usr").string()});
  }
  static void TearDownTestSuite() {
    // Runs after the last test of the suite. The programs are run out of this tree, so the prefix
    // cannot be released any earlier.
    delete prefix_;
    prefix_ = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so after a failed install each
  // test reports CMake's own output instead of a missing program.
  void SetUp() override { ASSERT_EQ(install_.exitStatus, 0) << install_.out << install_.err; }

  static fs::path Installed(const std::string& relative) { return prefix_->path() / "usr" / relative; }
  static fs::path Program(const std::string& name) { return Installed("bin/" + name); }

  // A copy of the installed examples, which are the repository's.
  static void CopyInstalledExamples(const fs::path& to) {
    // The recursive option is what brings the `plink` subdirectory along. Tests work in a copy
    // because the programs write their results beside the input, and the installed tree is shared
    // by the whole suite.
    fs::copy(Installed("share/doc/pairscreen/examples"), to, fs::copy_options::recursive);
  }

  static ScratchDir* prefix_;
  static RunResult install_;
};

ScratchDir* InstalledTree::prefix_ = nullptr;
RunResult InstalledTree::install_;

// planted.txt: one "A B" line per planted pair.
std::set<std::pair<int, int>> PlantedPairs(const fs::path& file) {
  std::set<std::pair<int, int>> planted;
  for (const std::string& line : SplitLines(ReadFile(file))) {
    const std::vector<std::string> tokens = Tokens(line);
    // Lines with any other number of tokens, blank ones included, are passed over. The pair keeps
    // the order of the line: "3 7" gives (3, 7), which does not equal (7, 3).
    if (tokens.size() == 2) planted.emplace(std::stoi(tokens[0]), std::stoi(tokens[1]));
  }
  return planted;
}

TEST_F(InstalledTree, PutsTheProgramsAndTheirManPagesUnderThePrefix) {
  for (const char* name : {"pairscreen", "pairscreen-mt", "pairscreen-make-dataset"}) {
    EXPECT_TRUE(fs::is_regular_file(Program(name))) << name;
#ifdef MAN_PAGES_BUILT
    const fs::path page = Installed(std::string("share/man/man1/") + name + ".1");
    // Fatal, because the page is read next; the programs later in the list then go unchecked.
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    // help2man's page: the title line, and the program's own options in its body.
    const std::string text = ReadFile(page);
    EXPECT_NE(text.find(".TH "), std::string::npos) << page;
    if (std::string(name) == "pairscreen-mt") {
      // Roff source writes a literal hyphen as `\-`, so `--bfile` stands in the page as
      // `\-\-bfile`, with each backslash doubled again for C++.
      EXPECT_NE(text.find("\\-\\-bfile"), std::string::npos);
    }
    if (std::string(name) == "pairscreen-make-dataset") {
      EXPECT_NE(text.find("\\-\\-planted"), std::string::npos);
      EXPECT_NE(text.find(".SH SYNOPSIS\n.B pairscreen-make-dataset\n"), std::string::npos)
          << "the synopsis names the installed program";
    }
#endif
  }
  EXPECT_FALSE(fs::exists(Program("make-dataset"))) << "installed under its build name";
#ifdef PAIRSCREEN_MPI_BIN
  EXPECT_TRUE(fs::is_regular_file(Program("pairscreen-mpi")));
#endif
}

TEST_F(InstalledTree, ReferenceProgramFindsThePlantedPairsOfTheTextExample) {
  ScratchDir work;
  CopyInstalledExamples(work / "examples");
  const RunResult run = RunProgram(Program("pairscreen").string(), work / "examples");
  ASSERT_EQ(run.exitStatus, 1) << run.err;  // the reference program's status after a complete run
  std::set<std::pair<int, int>> recorded;
  for (const std::string& line : SplitLines(ReadFile(work / "examples" / "AssociationRecords.txt"))) {
    const std::vector<std::string> tokens = Tokens(line);
    // Guards the indexing below: the pair is taken from the second and third columns, and the
    // first is ignored.
    ASSERT_GE(tokens.size(), 3u) << line;
    recorded.emplace(std::stoi(tokens[1]), std::stoi(tokens[2]));
  }
  // Set equality works both ways: a planted pair not recorded fails, and so does a recorded pair
  // that was not planted. Line order and repeats do not matter.
  EXPECT_EQ(recorded, PlantedPairs(work / "examples" / "planted.txt"));
}

TEST_F(InstalledTree, ParallelProgramRanksThePlantedPairsOfTheBundledFilesetFirst) {
  ScratchDir work;
  CopyInstalledExamples(work / "examples");
  const fs::path plink = work / "examples" / "plink";
  const RunResult run = RunProgram(Program("pairscreen-mt").string(), plink,
                                   {"--bfile", "study", "--out", "study", "--top", "10", "--report", "--threads", "2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::set<std::pair<int, int>> planted = PlantedPairs(plink / "planted.txt");
  // With exactly two planted pairs, the first two rows of the top list can be compared with the
  // whole planted set.
  ASSERT_EQ(planted.size(), 2u);
  const std::vector<std::pair<int, int>> top = PairsOfTable(ReadFile(plink / "study.top.tsv"));
  ASSERT_EQ(top.size(), 10u);
  // A set, so either planted pair may rank first.
  const std::set<std::pair<int, int>> best{top[0], top[1]};
  EXPECT_EQ(best, planted);
  const std::vector<std::pair<int, int>> recorded = PairsOfTable(ReadFile(plink / "study.pairs.tsv"));
  const std::set<std::pair<int, int>> recordedSet(recorded.begin(), recorded.end());
  EXPECT_EQ(recordedSet, planted);
  EXPECT_NE(ReadFile(plink / "study.report.html").find("<svg"), std::string::npos);
}

TEST_F(InstalledTree, InstalledGeneratorWritesAFileset) {
  ScratchDir work;
  const RunResult run = RunProgram(Program("pairscreen-make-dataset").string(), work.path(),
                                   {"--out", "set", "--samples", "8", "--snps", "6", "--format", "bed"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // 3 magic bytes, then 6 SNPs of ceil(8 / 4) bytes.
  EXPECT_EQ(fs::file_size(work / "set" / "data.bed"), 3u + 6u * 2u);
  EXPECT_EQ(SplitLines(ReadFile(work / "set" / "data.fam")).size(), 8u);
  const RunResult help = RunProgram(Program("pairscreen-make-dataset").string(), work.path(), {"--help"});
  ASSERT_EQ(help.exitStatus, 0) << help.err;
  // `rfind` with position 0 can match only at the start of the text, so this is a prefix test:
  // anything printed before the usage line yields `npos` and fails.
  EXPECT_EQ(help.out.rfind("Usage: pairscreen-make-dataset --out DIR", 0), 0u) << help.out;
}

}  // namespace
