// The conventions of the field that pairscreen-mt follows with a PLINK fileset: the ways a
// phenotype or covariate table's header may name its IDs, tabs or spaces, --1 coding,
// --covar-name with spaces, the top pairs followed up, --quiet, and few progress lines.
// Each variant is checked against the run it must equal, on the bundled fileset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitAt;
using testing_support::SplitLines;
using testing_support::TableOfRows;
using testing_support::Tokens;
using testing_support::WriteFile;

namespace fs = std::filesystem;

const fs::path kFileset = fs::path(EXAMPLES_DIR) / "plink";

// A scratch copy of the bundled fileset (study.bed/.bim/.fam, study.covar).
struct Workspace {
  // Each test works on its own copy, so it may overwrite study.fam or add tables without touching
  // the bundled files or another test.
  Workspace() {
    for (const char* name : {"study.bed", "study.bim", "study.fam", "study.covar"}) {
      fs::copy_file(kFileset / name, dir / name);
    }
  }
  // The out argument is the prefix of the files a run writes in the scratch directory. Runs with
  // different prefixes can be compared afterwards; a repeated prefix replaces the earlier tables.
  RunResult Run(std::vector<std::string> extra, const std::string& out) const {
    std::vector<std::string> arguments = {"--bfile", "study", "--out", out, "--threads", "2", "--no-progress"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
  }
  std::string Read(const std::string& name) const { return ReadFile(dir / name); }
  ScratchDir dir;
};

// The log without the lines that differ between any two runs (command line, threads, seconds).
std::string StableLog(const std::string& log) {
  std::string kept;
  for (const std::string& line : SplitLines(log)) {
    // rfind with position 0 matches at the start of the line only, so a line that merely mentions
    // seconds further on is kept.
    if (line.rfind("command line:", 0) == 0 || line.rfind("seconds ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

// Every column of a table from the named one on, row by row.
std::vector<std::string> ColumnsFrom(const std::string& table, const std::string& first) {
  // The header goes through the same cut as the data rows, so the result also compares column
  // names. A missing column is reported but does not stop the test: the offset then equals the
  // header's width and rows of that width come out empty.
  const std::vector<std::string> lines = SplitLines(table);
  const std::vector<std::string> header = SplitAt(lines.at(0), '\t');
  const auto at = std::find(header.begin(), header.end(), first);
  EXPECT_NE(at, header.end()) << first;
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = SplitAt(line, '\t');
    std::string row;
    for (std::size_t f = static_cast<std::size_t>(at - header.begin()); f < fields.size(); ++f) row += fields[f] + "\t";
    rows.push_back(row);
  }
  return rows;
}

// Each table repeats the phenotypes of the .fam under another header, so reading it must reproduce
// the tables of the run without --pheno byte for byte.
TEST(PhenotypeTable, EveryHeaderFormAndSeparatorGivesTheFamsOwnRun) {
  Workspace space;
  ASSERT_EQ(space.Run({}, "fam").exitStatus, 0);
  const std::string fam = space.Read("study.fam");
  const auto withFid = [](const char* separator) {
    // Fields of a .fam row: 0 is the family ID, 1 the individual ID, 5 the phenotype.
    return [separator](const std::vector<std::string>& f) { return f[0] + separator + f[1] + separator + f[5]; };
  };
  const auto iidOnly = [](const std::vector<std::string>& f) { return f[1] + "\t" + f[5]; };
  struct Case {
    const char* name;
    std::string table;
  };
  const Case cases[] = {
      {"FID IID, spaces", TableOfRows("FID IID T2D", fam, withFid(" "))},
      {"#FID IID, tabs", TableOfRows("#FID\tIID\tT2D", fam, withFid("\t"))},
      {"IID alone, tabs", TableOfRows("IID\tT2D", fam, iidOnly)},
      {"#IID alone", TableOfRows("#IID\tT2D", fam, iidOnly)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(space.dir / "pheno.txt", c.table);
    const RunResult run = space.Run({"--pheno", "pheno.txt", "--pheno-name", "T2D"}, "pheno");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(space.Read("pheno.pairs.tsv"), space.Read("fam.pairs.tsv"));
    EXPECT_EQ(space.Read("pheno.snps.tsv"), space.Read("fam.snps.tsv"));
  }
}

TEST(PhenotypeCoding, CaseOneControlZeroGivesTheRunOfTwoAndOne) {
  Workspace space;
  ASSERT_EQ(space.Run({"--top", "5"}, "two").exitStatus, 0);
  // The same samples with 2 -> 1 and 1 -> 0, in the .fam and in a phenotype table.
  const std::string fam = space.Read("study.fam");
  // Values other than 1 and 2 become -9, which stays missing under either coding; leaving a 0 as
  // it is would turn a missing phenotype into a control under --1.
  const auto recode = [](const std::string& value) { return value == "2" ? "1" : value == "1" ? "0" : "-9"; };
  std::string recoded;
  for (const std::string& row : SplitLines(fam)) {
    std::vector<std::string> f = Tokens(row);
    recoded += f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + recode(f[5]) + "\n";
  }
  // Replaces the scratch .fam, so every later run in this test reads 1/0 codes. The reference run
  // "two" has to come before this line.
  WriteFile(space.dir / "study.fam", recoded);
  const RunResult run = space.Run({"--top", "5", "--1"}, "one");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const char* table : {".pairs.tsv", ".top.tsv", ".snps.tsv"}) {
    EXPECT_EQ(space.Read(std::string("one") + table), space.Read(std::string("two") + table)) << table;
  }
  WriteFile(space.dir / "pheno.txt",
            TableOfRows("FID IID T2D", recoded, [](const std::vector<std::string>& f) { return f[0] + " " + f[1] + " " + f[5]; }));
  // --1 must apply to the values of a phenotype table too, not just to those of the .fam.
  ASSERT_EQ(space.Run({"--top", "5", "--1", "--pheno", "pheno.txt", "--pheno-name", "T2D"}, "table").exitStatus, 0);
  EXPECT_EQ(space.Read("table.pairs.tsv"), space.Read("two.pairs.tsv"));
  // Without --1 the 0/1 .fam has no case: refused, naming the coding it read.
  const RunResult refused = space.Run({}, "none");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("study.fam: no case (phenotype 2) left"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("(coded 1 case, 0 control? give --1)"), std::string::npos) << refused.err;
}

TEST(CovariateTable, EveryHeaderFormAndTrimmedNamesGiveTheSameFollowUp) {
  Workspace space;
  const std::string covar = space.Read("study.covar");  // "#FID IID AGE PC1", tab separated
  ASSERT_EQ(space.Run({"--covar", "study.covar"}, "hash").exitStatus, 0);
  std::string spaced = "FID IID AGE PC1\n", iidOnly = "IID\tAGE\tPC1\n";
  const std::vector<std::string> lines = SplitLines(covar);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Tokens(lines[i]);
    // The double space before AGE is deliberate: a run of spaces must count as one separator, not
    // as an empty field.
    spaced += f[0] + " " + f[1] + "  " + f[2] + " " + f[3] + "\n";
    iidOnly += f[1] + "\t" + f[2] + "\t" + f[3] + "\n";
  }
  WriteFile(space.dir / "spaced.covar", spaced);
  WriteFile(space.dir / "iid.covar", iidOnly);
  // Only the columns from N_ADJ on are compared, which are the ones the covariate follow-up is
  // checked by.
  const std::vector<std::string> expected = ColumnsFrom(space.Read("hash.pairs.tsv"), "N_ADJ");
  // Requires at least one data row besides the header; with no recorded pair the comparisons below
  // would hold without testing any fit.
  ASSERT_GT(expected.size(), 1u);
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  // The last case passes " AGE , PC1 " as a single argument, so the program itself has to trim the
  // names around the comma.
  const Case cases[] = {
      {"FID IID with spaces", {"--covar", "spaced.covar"}},
      {"IID alone", {"--covar", "iid.covar"}},
      {"names with spaces", {"--covar", "study.covar", "--covar-name", " AGE , PC1 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write to the same prefix, so the exit status is asserted before the table is read;
    // otherwise a failed run could be judged by the previous case's output.
    const RunResult run = space.Run(c.options, "variant");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ColumnsFrom(space.Read("variant.pairs.tsv"), "N_ADJ"), expected);
  }
}

TEST(CovariateTable, TopPairsAreFollowedUpLikeTheRecordedOnes) {
  Workspace space;
  const RunResult run = space.Run({"--covar", "study.covar", "--top", "6", "--report"}, "t");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> pairs = SplitLines(space.Read("t.pairs.tsv"));
  const std::vector<std::string> top = SplitLines(space.Read("t.top.tsv"));
  // The header plus the six pairs asked for with --top 6.
  ASSERT_EQ(top.size(), 7u);
  EXPECT_EQ(top[0], pairs[0]) << "the top table's header is the adjusted pairs table's";
  // The planted pairs are both recorded and first in the top list: the same row in both.
  ASSERT_EQ(pairs.size(), 3u);
  for (std::size_t r = 1; r < pairs.size(); ++r) {
    // The range holds the first two data rows of the top table, and find returns its end, begin()
    // + 3, when the row is absent. The two recorded pairs may therefore stand in either order, but
    // each row must match in full, the adjusted columns included.
    EXPECT_NE(std::find(top.begin() + 1, top.begin() + 3, pairs[r]), top.begin() + 3) << pairs[r];
  }
  // Every top pair has a fit of all 600 samples (no covariate is missing).
  const std::vector<std::string> header = SplitAt(top[0], '\t');
  const auto column = [&](const char* name) {
    // An absent column gives header.size(), which the ASSERT_LT checks turn into a failure before
    // the index is used on a row.
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t nAdj = column("N_ADJ"), nCase = column("N_CASE"), nCtrl = column("N_CTRL");
  ASSERT_LT(std::max({nAdj, nCase, nCtrl}), header.size());
  for (std::size_t r = 1; r < top.size(); ++r) {
    const std::vector<std::string> fields = SplitAt(top[r], '\t');
    // N_ADJ counts the samples in the fit; it equals cases plus controls only if the follow-up
    // dropped nobody.
    EXPECT_EQ(std::stoi(fields.at(nAdj)), std::stoi(fields.at(nCase)) + std::stoi(fields.at(nCtrl))) << top[r];
  }
  // The two recorded pairs are also among the six top pairs, and the log counts them under both
  // headings.
  EXPECT_NE(space.Read("t.log").find("pairs followed up: 2 recorded, 0 beyond the records, 6 top pairs"),
            std::string::npos);
  // The page's top list shows the same fit for a top pair that is not recorded.
  const std::size_t pAdjFull = column("P_ADJ_FULL");
  ASSERT_LT(pAdjFull, header.size());
  const std::string page = space.Read("t.report.html");
  // Rows 1 and 2 of the top table are the recorded pairs, so top[3] is the first one that is not.
  // The search includes the surrounding ">" and "</td>" so that the value must fill a whole cell
  // rather than be part of a longer number.
  EXPECT_NE(page.find(">" + SplitAt(top[3], '\t').at(pAdjFull) + "</td>"), std::string::npos);
}

TEST(QuietRun, PrintsNothingAndWritesTheSameFiles) {
  Workspace space;
  const RunResult loud = space.Run({"--top", "3"}, "loud");
  ASSERT_EQ(loud.exitStatus, 0);
  // Shows that the same run does print without --quiet, so the empty output below is the option's
  // doing.
  EXPECT_FALSE(loud.out.empty());
  const RunResult quiet = space.Run({"--top", "3", "--quiet"}, "quiet");
  ASSERT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  for (const char* table : {".pairs.tsv", ".top.tsv", ".snps.tsv"}) {
    EXPECT_EQ(space.Read(std::string("quiet") + table), space.Read(std::string("loud") + table)) << table;
  }
  // The command lines differ by --quiet and the output prefix, and the timings vary; what remains
  // of the log must be identical, so --quiet silences the terminal without shortening the log
  // file.
  EXPECT_EQ(StableLog(space.Read("quiet.log")), StableLog(space.Read("loud.log")));
  // Errors still reach the terminal.
  const RunResult failed = space.Run({"--quiet", "--pheno", "absent.txt", "--pheno-name", "T2D"}, "failed");
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_NE(failed.err.find("absent.txt"), std::string::npos) << failed.err;
}

#ifdef MAKE_DATASET_BIN
// Needs a generated data set, so it is built only where the generator's path is defined.
TEST(FilesetConsole, PrintsAtMostTwentyProgressLinesEvenlySpread) {
  ScratchDir dir;
  ASSERT_EQ(testing_support::RunMakeDataset(dir / "set", {"--samples", "40", "--snps", "4500", "--format", "bed"}).exitStatus,
            0);
  // Calls RunProgram directly because Workspace::Run adds --no-progress, which would defeat a test
  // of progress lines.
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir / "set", {"--bfile", "data", "--out", "o", "--threads", "2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<int> shown;
  for (const std::string& line : SplitLines(run.out)) {
    int snps = 0;
    // sscanf returns 1 only when the number was read, so other console lines are skipped.
    if (std::sscanf(line.c_str(), "have processed %d SNPs.", &snps) == 1) shown.push_back(snps);
  }
  // 44 hundreds, every third: 300, 600, ..., 4200.
  std::vector<int> expected;
  // At most 4499 SNPs can be the first of a pair, which gives 44 hundreds. Every second one would
  // make 22 lines, over the limit of twenty; every third makes 14, the last at 4200, and the
  // strict bound keeps 4500 out.
  for (int done = 300; done < 4500; done += 300) expected.push_back(done);
  EXPECT_EQ(shown, expected);
}
#endif

}  // namespace
