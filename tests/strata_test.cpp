// The screen conditional on strata (--strata): every statistic and its degrees of freedom
// against R on a committed fixture (tests/fixtures/strata, made by make_fixture.R: G^2
// summed per stratum, checked there against glm deviance differences with stratum-specific
// terms), with every kernel and thread count, with a stratum of one group, an empty
// stratum after missing calls and strata of very different sizes; one stratum holding
// every sample gives the unstratified run's bytes; the bad inputs and command lines are
// refused in one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/chi_square.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "generated_data.h"
#include "share_support.h"
#include "test_support.h"

namespace pairscreen {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitAt;
using testing_support::SplitLines;

const fs::path kFixture = fs::path(FIXTURES_DIR) / "strata";

// A named table's rows as maps from column name to field.
std::vector<std::map<std::string, std::string>> ReadTable(const fs::path& file) {
  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = SplitAt(lines[0].substr(1), '\t');
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    const std::vector<std::string> fields = SplitAt(lines[l], '\t');
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
    rows.push_back(row);
  }
  return rows;
}

// The expected file's rows by their leading indices, each the rest of its fields.
std::map<std::string, std::vector<double>> ReadExpected(const fs::path& file, int keys) {
  std::map<std::string, std::vector<double>> expected;
  for (const std::string& line : SplitLines(ReadFile(file))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, part;
    for (int k = 0; k < keys; ++k) {
      fields >> part;
      if (k > 0) key += ' ';
      key += part;
    }
    double value = 0;
    while (fields >> value) expected[key].push_back(value);
  }
  return expected;
}

void CopyFixture(const fs::path& dir) {
  for (const char* name : {"strata.bed", "strata.bim", "strata.fam", "strata.txt"}) fs::copy_file(kFixture / name, dir / name);
}

const std::vector<std::string> kRecordEverything = {"--bfile",         "strata", "--strata",        "strata.txt",
                                                    "--strata-name",   "SITE",   "--out",           "s",
                                                    "--p-threshold",   "1",      "--interaction",   "--interaction-p",
                                                    "1",               "--marginal-gate", "none",   "--quiet"};

TEST(StrataTest, EveryStatisticIsRsSumOverTheStrataWithEveryKernelAndThreadCount) {
  ScratchDir dir;
  CopyFixture(dir.path());
  const auto pairs = ReadExpected(kFixture / "expected_pairs.txt", 2);
  const auto snps = ReadExpected(kFixture / "expected_snps.txt", 1);
  ASSERT_EQ(pairs.size(), 21u);
  const std::vector<std::string> pairColumns = {"PARTIAL_A",    "PARTIAL_B",      "FULL",        "DF_PARTIAL_A",
                                                "DF_PARTIAL_B", "DF_FULL",        "INTERACTION", "DF_INTERACTION"};
  for (const PairCountKernel& kernel : AvailablePairCountKernels()) {
    for (const char* threads : {"1", "3"}) {
      std::vector<std::string> options = kRecordEverything;
      options.insert(options.end(), {"--kernel", std::string(kernel.name), "--threads", threads});
      const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      const auto rows = ReadTable(dir / "s.pairs.tsv");
      ASSERT_EQ(rows.size(), pairs.size()) << kernel.name;
      for (const auto& row : rows) {
        const std::string key = row.at("IDX_A") + " " + row.at("IDX_B");
        const std::vector<double>& want = pairs.at(key);
        for (std::size_t c = 0; c < pairColumns.size(); ++c) {
          EXPECT_NEAR(std::stod(row.at(pairColumns[c])), want[c], 2e-6) << key << " " << pairColumns[c] << " " << kernel.name;
        }
        // N_CASE and N_CTRL stay totals over the strata: 76 cases and 68 controls less
        // the samples without a call at either SNP.
        EXPECT_LE(std::stoi(row.at("N_CASE")), 76);
        EXPECT_LE(std::stoi(row.at("N_CTRL")), 68);
      }
      for (const auto& row : ReadTable(dir / "s.snps.tsv")) {
        const std::vector<double>& want = snps.at(row.at("IDX"));
        EXPECT_NEAR(std::stod(row.at("MARGINAL")), want[0], 2e-6) << row.at("IDX");
        EXPECT_EQ(std::stoi(row.at("DF")), static_cast<int>(want[1])) << row.at("IDX");
      }
    }
  }
  const std::string log = ReadFile(dir / "s.log");
  EXPECT_NE(log.find("stratified screen by SITE of strata.txt: 3 strata: big (42 cases, 58 controls), cases (8 cases, "
                     "0 controls), mid (26 cases, 10 controls)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("stratum cases has no control: it adds 0 with 0 degrees of freedom to every test"),
            std::string::npos);
  // One sample absent from the table and five with a missing stratum leave in the
  // strata's own filter step.
  EXPECT_NE(log.find("filter --strata strata.txt --strata-name SITE: removed 6 of 150 samples, 144 left"),
            std::string::npos)
      << log;
}

// A fileset from make-dataset with missing calls and planted pairs, and a strata table
// putting every sample in one stratum.
TEST(StrataTest, OneStratumHoldingEverySampleGivesTheUnstratifiedBytes) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "400", "--snps", "90", "--missing", "0.03",
                                            "--planted", "3", "--planted-effect", "0.6", "--seed", "5"});
  std::string table = "IID\tALL\n";
  for (const std::string& line : SplitLines(ReadFile(dir / "data.fam"))) {
    if (!line.empty()) table += testing_support::Tokens(line)[1] + "\tall\n";
  }
  dir.Write("one.txt", table);
  const std::vector<std::string> common = {"--bfile", "data", "--p-threshold", "0.01", "--interaction", "--top", "30",
                                           "--marginal-gate", "none", "--quiet"};
  std::vector<std::string> plain = common, stratified = common;
  plain.insert(plain.end(), {"--out", "plain"});
  stratified.insert(stratified.end(), {"--out", "one", "--strata", "one.txt", "--strata-name", "ALL"});
  const RunResult a = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), plain);
  const RunResult b = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), stratified);
  ASSERT_EQ(a.exitStatus, 0) << a.err;
  ASSERT_EQ(b.exitStatus, 0) << b.err;
  for (const char* table : {".pairs.tsv", ".snps.tsv", ".top.tsv"}) {
    const std::string plainTable = ReadFile(dir / (std::string("plain") + table));
    EXPECT_GT(SplitLines(plainTable).size(), 5u) << table;
    EXPECT_EQ(ReadFile(dir / (std::string("one") + table)), plainTable) << table;
  }
  EXPECT_NE(ReadFile(dir / "one.log").find("one stratum only (all): the statistics are those of a plain screen"),
            std::string::npos);
}

// The natural log of the smallest p-value of a row's tests, from its statistics and
// degrees of freedom.
double SmallestLogP(const std::map<std::string, std::string>& row) {
  double smallest = 0.0;
  for (const auto& [statistic, df] : {std::pair{"PARTIAL_A", "DF_PARTIAL_A"}, std::pair{"PARTIAL_B", "DF_PARTIAL_B"},
                                      std::pair{"FULL", "DF_FULL"}, std::pair{"INTERACTION", "DF_INTERACTION"}}) {
    smallest = std::min(smallest, LogUpperTail(std::stod(row.at(statistic)), std::stoi(row.at(df))));
  }
  return smallest;
}

// The filter of the stratified screen rules out only pairs that no rule or list wants:
// a run at a level records exactly the pairs of the run that records every pair whose
// p-values meet it, and keeps the same top lists; with 2 strata from make-dataset and
// with 8 (degrees of freedom beyond a plain table's 8).
TEST(StrataTest, TheFilterKeepsEveryPairTheRuleOrATopListWants) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "700", "--snps", "120", "--missing", "0.02",
                                            "--planted", "3", "--planted-effect", "0.4", "--strata-shift", "0.1",
                                            "--seed", "9"});
  std::ostringstream eight;
  eight << "FID IID EIGHT\n";
  for (int r = 1; r <= 700; ++r) eight << "fam" << r << " id" << r << " s" << (r * 7 + r / 5) % 8 << '\n';
  dir.Write("eight.txt", eight.str());
  for (const auto& [file, column] : {std::pair{"strata.txt", "STRATUM"}, std::pair{"eight.txt", "EIGHT"}}) {
    const std::vector<std::string> common = {"--bfile", "data", "--strata", file, "--strata-name", column,
                                             "--interaction", "--top", "25", "--top-interaction", "25",
                                             "--marginal-gate", "none", "--quiet"};
    std::vector<std::string> all = common, level = common;
    all.insert(all.end(), {"--out", "all", "--p-threshold", "1", "--interaction-p", "1"});
    level.insert(level.end(), {"--out", "level", "--p-threshold", "1e-3", "--interaction-p", "1e-3"});
    for (const auto& options : {all, level}) {
      const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    const std::vector<std::string> allLines = SplitLines(ReadFile(dir / "all.pairs.tsv"));
    const auto allRows = ReadTable(dir / "all.pairs.tsv");
    ASSERT_EQ(allRows.size(), 120u * 119u / 2u);
    std::string wanted = allLines[0] + "\n";
    std::size_t kept = 0;
    for (std::size_t r = 0; r < allRows.size(); ++r) {
      if (SmallestLogP(allRows[r]) > std::log(1e-3)) continue;
      wanted += allLines[r + 1] + "\n";
      ++kept;
    }
    EXPECT_GT(kept, 3u) << column;
    EXPECT_EQ(ReadFile(dir / "level.pairs.tsv"), wanted) << column;
    EXPECT_EQ(ReadFile(dir / "level.top.tsv"), ReadFile(dir / "all.top.tsv")) << column;
    EXPECT_EQ(ReadFile(dir / "level.top-interaction.tsv"), ReadFile(dir / "all.top-interaction.tsv")) << column;
  }
}

// Shards merged, MPI ranks and a run resumed from its checkpoint write one stratified
// run's tables byte for byte; a checkpoint of other strata is refused.
TEST(StrataTest, ShardsRanksAndCheckpointsGiveOneRunsTables) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "500", "--snps", "300", "--missing", "0.02",
                                            "--planted", "2", "--strata-shift", "0.1", "--seed", "4"});
  const std::vector<std::string> common = {"--bfile", "data", "--strata", "strata.txt", "--strata-name", "STRATUM",
                                           "--interaction", "--top", "15", "--top-interaction", "5",
                                           "--p-threshold", "1e-3", "--quiet"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  const std::vector<std::string> tables = {".pairs.tsv", ".snps.tsv", ".top.tsv", ".top-interaction.tsv"};
  const auto expectSameTables = [&](const std::string& prefix) {
    for (const std::string& table : tables) {
      EXPECT_EQ(ReadFile(dir / (prefix + table)), ReadFile(dir / ("one" + table))) << prefix << table;
    }
  };
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "one"})).exitStatus, 0);
  EXPECT_GT(SplitLines(ReadFile(dir / "one.pairs.tsv")).size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "sh", "--shard", std::to_string(k) + "/3"}));
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
  }
  const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "sh"});
  ASSERT_EQ(merge.exitStatus, 0) << merge.err;
  expectSameTables("sh");
  for (int pass = 0; pass < 2; ++pass) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "ck", "--checkpoint", "ck.cp"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    expectSameTables("ck");
  }
  // The same samples in other strata: the checkpoint is another run's.
  const std::string original = ReadFile(dir / "strata.txt");
  std::string swapped = original;
  for (std::size_t i = 1; i < swapped.size(); ++i) {
    if (swapped[i] == '\n' && (swapped[i - 1] == 'A' || swapped[i - 1] == 'B')) swapped[i - 1] ^= 'A' ^ 'B';
  }
  ASSERT_NE(swapped, original);
  dir.Write("strata.txt", swapped);
  const RunResult other = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "ck", "--checkpoint", "ck.cp"}));
  EXPECT_EQ(other.exitStatus, 1);
  EXPECT_NE(other.err.find("a checkpoint of another run"), std::string::npos) << other.err;
#ifdef PAIRSCREEN_MPI_BIN
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  dir.Write("strata.txt", original);
  const RunResult ranks = RunProgram(mpirun, dir.path(),
                                     share_testing::MpirunArguments(3, PAIRSCREEN_MPI_BIN, with({"--out", "mpi", "--threads", "2"})));
  ASSERT_EQ(ranks.exitStatus, 0) << ranks.err;
  expectSameTables("mpi");
#endif
}

// The follow-up takes the strata as a factor: with the strata table as the covariate
// table (its strata column no covariate of its own) every adjusted column equals the
// unstratified run's given the same factor as a 0/1 covariate.
TEST(StrataTest, TheFollowUpAdjustsForTheStrataAsAFactor) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "400", "--snps", "16", "--strata-shift",
                                            "0.15", "--planted", "1", "--seed", "12"});
  std::string strata = "FID IID AGE STRATUM\n", indicator = "FID IID AGE B\n";
  int line = 0;
  for (const std::string& row : SplitLines(ReadFile(dir / "strata.txt"))) {
    if (line++ == 0 || row.empty()) continue;
    const std::vector<std::string> f = testing_support::Tokens(row);
    const std::string age = std::to_string(20 + (line * 37) % 41);
    strata += f[0] + " " + f[1] + " " + age + " " + f[2] + "\n";
    indicator += f[0] + " " + f[1] + " " + age + " " + (f[2] == "B" ? "1" : "0") + "\n";
  }
  dir.Write("sc.txt", strata);
  dir.Write("ind.txt", indicator);
  const std::vector<std::string> common = {"--bfile", "data", "--p-threshold", "1", "--marginal-gate", "none", "--quiet"};
  std::vector<std::string> stratified = common, plain = common;
  stratified.insert(stratified.end(), {"--out", "s", "--strata", "sc.txt", "--strata-name", "STRATUM", "--covar", "sc.txt"});
  plain.insert(plain.end(), {"--out", "p", "--covar", "ind.txt"});
  for (const auto& options : {stratified, plain}) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  const auto s = ReadTable(dir / "s.pairs.tsv");
  const auto p = ReadTable(dir / "p.pairs.tsv");
  ASSERT_EQ(s.size(), 16u * 15u / 2u);
  ASSERT_EQ(p.size(), s.size());
  for (std::size_t r = 0; r < s.size(); ++r) {
    for (const char* column : {"N_ADJ", "ADJ_PARTIAL_A", "ADJ_PARTIAL_B", "ADJ_FULL", "ADJ_INTERACTION", "DF_ADJ_FULL",
                               "P_ADJ_FULL", "INT_OR", "INT_SE", "P_INT", "ADJ_NOTE"}) {
      EXPECT_EQ(s[r].at(column), p[r].at(column)) << column << " " << s[r].at("IDX_A") << " " << s[r].at("IDX_B");
    }
  }
  EXPECT_NE(ReadFile(dir / "s.log").find("covariate file: sc.txt (covariates AGE,STRATUM=B)"), std::string::npos);
}

// The follow-up of the fixture with the strata as a factor against R's glm
// (tests/fixtures/strata/make_followup.R): with AGE beside the strata, with the strata
// alone (a strata table of no other column, or --covar-name naming only the strata
// column), and with a follow-up threshold, which holds the stratified screen's p-values to
// it. The stratum "cases" has no control: glm fits it at infinity, which equals leaving its
// samples out, and the log says so; a stratum of one group among the samples called for a
// pair is left out of that pair's fits alone.
TEST(StrataTest, TheFollowUpOfTheStrataFactorIsGlms) {
  const auto expected = ReadExpected(kFixture / "expected_followup.txt", 3);
  const auto screen = ReadExpected(kFixture / "expected_pairs.txt", 2);
  ASSERT_EQ(expected.size(), 63u);
  // The smallest of a pair's three conditional p-values, from R's statistics and df.
  const auto smallestLogP = [&](const std::string& key) {
    const std::vector<double>& s = screen.at(key);
    return std::min({LogUpperTail(s[0], static_cast<int>(s[3])), LogUpperTail(s[1], static_cast<int>(s[4])),
                     LogUpperTail(s[2], static_cast<int>(s[5]))});
  };
  struct Case {
    std::string name;
    std::string set;  // of expected_followup.txt
    std::string covar;  // the covariate table's text
    std::vector<std::string> options;
    double pThreshold;
    double followUpThreshold;  // 0: none
  };
  // The fixture's strata table with NA for its empty fields, which a covariate table has not.
  std::string strata, siteOnly;
  for (const std::string& row : SplitLines(ReadFile(kFixture / "strata.txt"))) {
    if (row.empty()) continue;
    std::vector<std::string> f = SplitAt(row, '\t');
    if (f.size() < 4 || f[3].empty()) f.resize(4), f[3] = "NA";
    strata += f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\n";
    siteOnly += f[0] + "\t" + f[1] + "\t" + f[3] + "\n";
  }
  const std::vector<Case> cases = {
      {"AGE and the strata", "age", strata, {}, 1, 0},
      {"the strata alone, by name", "site", strata, {"--covar-name", "SITE"}, 1, 0},
      {"the strata alone, every column", "site", siteOnly, {}, 1, 0},
      {"a follow-up threshold", "age", strata, {"--follow-up-threshold", "0.3"}, 0.05, 0.3},
      {"every pair beyond the records", "site", siteOnly, {"--follow-up-threshold", "1"}, 0.05, 1},
      // A stratum "tiny" whose called samples are all cases at the pairs of SNP 3 only.
      {"a stratum of one group at some pairs", "tiny", ReadFile(kFixture / "strata_tiny.txt"), {}, 1, 0},
  };
  const std::vector<std::string> adjusted = {"ADJ_PARTIAL_A", "ADJ_PARTIAL_B", "ADJ_FULL"};
  const std::vector<std::string> screened = {"PARTIAL_A", "PARTIAL_B", "FULL", "DF_PARTIAL_A", "DF_PARTIAL_B", "DF_FULL"};
  for (const Case& c : cases) {
    ScratchDir dir;
    CopyFixture(dir.path());
    dir.Write("sc.txt", c.covar);
    std::vector<std::string> options = {"--bfile", "strata", "--strata", "sc.txt", "--strata-name", "SITE", "--covar",
                                        "sc.txt", "--out", "s", "--marginal-gate", "none", "--quiet",
                                        "--p-threshold", std::to_string(c.pThreshold)};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    std::vector<std::map<std::string, std::string>> recorded = ReadTable(dir / "s.pairs.tsv"), beyond;
    if (c.followUpThreshold > 0) beyond = ReadTable(dir / "s.followup.tsv");
    std::size_t wanted = 0, wantedBeyond = 0;
    // The screen's expected values are of the fixture's own strata.
    const bool fixtureStrata = c.set != "tiny";
    for (const auto& [key, values] : screen) {
      const double logP = fixtureStrata ? smallestLogP(key) : 0.0;
      wanted += logP <= std::log(c.pThreshold);
      wantedBeyond += logP > std::log(c.pThreshold) && logP <= std::log(c.followUpThreshold);
    }
    EXPECT_EQ(recorded.size(), wanted) << c.name;
    EXPECT_EQ(beyond.size(), wantedBeyond) << c.name;
    for (const auto* rows : {&recorded, &beyond}) {
      for (const auto& row : *rows) {
        const std::string key = row.at("IDX_A") + " " + row.at("IDX_B");
        const double logP = fixtureStrata ? smallestLogP(key) : 0.0;
        EXPECT_EQ(logP <= std::log(c.pThreshold), rows == &recorded) << c.name << " " << key;
        const std::vector<double>& want = expected.at(c.set + " " + key);
        EXPECT_EQ(std::stoi(row.at("N_ADJ")), static_cast<int>(want[0])) << c.name << " " << key;
        for (std::size_t k = 0; k < adjusted.size(); ++k) {
          EXPECT_NEAR(std::stod(row.at(adjusted[k])), want[k + 1], 2e-5 * std::max(1.0, want[k + 1]))
              << c.name << " " << key << " " << adjusted[k];
        }
        // The screen's columns are the conditional ones in both tables.
        for (std::size_t k = 0; k < screened.size() && fixtureStrata; ++k) {
          EXPECT_NEAR(std::stod(row.at(screened[k])), screen.at(key)[k], 2e-6) << c.name << " " << key << " " << screened[k];
        }
        EXPECT_EQ(row.at("ADJ_NOTE"), "") << c.name << " " << key;
      }
    }
    const std::string log = ReadFile(dir / "s.log");
    EXPECT_NE(log.find("follow-up: stratum cases of SITE (8 cases, 0 controls) left out"), std::string::npos)
        << c.name << ": " << log;
    const std::string covariates = c.set == "age"    ? "(covariates AGE,SITE=mid)"
                                   : c.set == "site" ? "(covariates SITE=mid)"
                                                     : "(covariates SITE=mid,SITE=tiny)";
    EXPECT_NE(log.find(covariates), std::string::npos) << c.name << ": " << log;
  }
  // Strata that are the phenotype leave the follow-up nothing to fit: refused before the screen.
  ScratchDir dir;
  CopyFixture(dir.path());
  std::string byPhenotype = "FID IID SITE\n";
  for (const std::string& row : SplitLines(ReadFile(kFixture / "strata.fam"))) {
    const std::vector<std::string> f = testing_support::Tokens(row);
    if (f.size() == 6) byPhenotype += f[0] + " " + f[1] + " " + (f[5] == "2" ? "case" : "control") + "\n";
  }
  dir.Write("sc.txt", byPhenotype);
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(),
                                   {"--bfile", "strata", "--strata", "sc.txt", "--strata-name", "SITE", "--covar",
                                    "sc.txt", "--out", "s", "--quiet"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("sc.txt: no sample left for the follow-up: every stratum of SITE holds cases only or controls only"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_FALSE(dir.Exists("s.pairs.tsv"));
}

// With a follow-up threshold, shards merged, a run resumed from its checkpoint and MPI
// ranks write one stratified run's tables and follow-up byte for byte; the strata table is the
// covariate table and has no other column.
TEST(StrataTest, AFollowUpThresholdGivesOneRunsFollowUpAcrossShards) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "400", "--snps", "120", "--missing", "0.02",
                                            "--planted", "2", "--strata-shift", "0.1", "--seed", "9"});
  const std::vector<std::string> common = {"--bfile", "data", "--strata", "strata.txt", "--strata-name", "STRATUM",
                                           "--covar", "strata.txt", "--p-threshold", "1e-4",
                                           "--follow-up-threshold", "0.002", "--quiet"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "one"})).exitStatus, 0);
  EXPECT_GT(SplitLines(ReadFile(dir / "one.followup.tsv")).size(), 3u);
  EXPECT_GT(SplitLines(ReadFile(dir / "one.pairs.tsv")).size(), 1u);
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "sh", "--shard", std::to_string(k) + "/3"}));
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
  }
  const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "sh"});
  ASSERT_EQ(merge.exitStatus, 0) << merge.err;
  for (int pass = 0; pass < 2; ++pass) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "ck", "--checkpoint", "ck.cp", "--threads", "3"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  std::vector<std::string> prefixes = {"sh", "ck"};
#ifdef PAIRSCREEN_MPI_BIN
  const std::string mpirun = share_testing::FindMpirun();
  if (!mpirun.empty()) {
    const RunResult ranks = RunProgram(mpirun, dir.path(),
                                       share_testing::MpirunArguments(3, PAIRSCREEN_MPI_BIN, with({"--out", "mpi", "--threads", "2"})));
    ASSERT_EQ(ranks.exitStatus, 0) << ranks.err;
    prefixes.push_back("mpi");
  }
#endif
  for (const std::string& prefix : prefixes) {
    for (const std::string table : {".pairs.tsv", ".followup.tsv", ".snps.tsv"}) {
      EXPECT_EQ(ReadFile(dir / (prefix + table)), ReadFile(dir / ("one" + table))) << prefix << table;
    }
  }
}

// A VCF of a fileset's genotypes (make-dataset writes both from one seed) gives the
// fileset's stratified tables.
TEST(StrataTest, AVcfGivesItsFilesetsStratifiedTables) {
  ScratchDir bed, vcf;
  const std::vector<std::string> data = {"--samples", "300", "--snps", "40", "--strata-shift", "0.1", "--missing",
                                         "0.02", "--seed", "2"};
  std::vector<std::string> asBed = data, asVcf = data;
  asBed.insert(asBed.end(), {"--format", "bed"});
  asVcf.insert(asVcf.end(), {"--format", "vcf"});
  testing_support::MakeDataSet(bed.path(), asBed);
  testing_support::MakeDataSet(vcf.path(), asVcf);
  const std::vector<std::string> common = {"--strata", "strata.txt", "--strata-name", "STRATUM", "--out", "s",
                                           "--p-threshold", "0.05", "--interaction", "--quiet"};
  std::vector<std::string> fromBed = common, fromVcf = common;
  fromBed.insert(fromBed.end(), {"--bfile", "data", "--pheno", (vcf / "data.pheno").string(), "--pheno-name", "PHENO"});
  fromVcf.insert(fromVcf.end(), {"--vcf", "data.vcf.gz", "--pheno", "data.pheno", "--pheno-name", "PHENO"});
  const RunResult a = RunProgram(PAIRSCREEN_MT_BIN, bed.path(), fromBed);
  const RunResult b = RunProgram(PAIRSCREEN_MT_BIN, vcf.path(), fromVcf);
  ASSERT_EQ(a.exitStatus, 0) << a.err;
  ASSERT_EQ(b.exitStatus, 0) << b.err;
  EXPECT_GT(SplitLines(ReadFile(bed / "s.pairs.tsv")).size(), 10u);
  for (const char* table : {"s.pairs.tsv", "s.snps.tsv"}) EXPECT_EQ(ReadFile(vcf / table), ReadFile(bed / table)) << table;
  EXPECT_NE(ReadFile(vcf / "s.log").find("stratified screen by STRATUM of strata.txt: 2 strata: A ("), std::string::npos);
}

// The lists of samples apply before the strata's own step: keeping one stratum's samples
// gives the tables of a strata table that lists that stratum alone, and the strata are
// those of the samples kept.
TEST(StrataTest, FiltersOfSamplesLeaveStrataThatAddNothing) {
  ScratchDir dir;
  CopyFixture(dir.path());
  std::string keep, bigOnly = "FID IID SITE\n";
  int line = 0;
  for (const std::string& row : SplitLines(ReadFile(dir / "strata.txt"))) {
    const std::vector<std::string> f = SplitAt(row, '\t');
    if (line++ == 0 || f.size() < 4 || f[3] != "big") continue;
    keep += f[0] + " " + f[1] + "\n";
    bigOnly += f[0] + " " + f[1] + " big\n";
  }
  dir.Write("keep.txt", keep);
  dir.Write("big.txt", bigOnly);
  const std::vector<std::string> common = {"--bfile", "strata", "--strata-name", "SITE", "--p-threshold", "1",
                                           "--marginal-gate", "none", "--interaction", "--quiet"};
  std::vector<std::string> kept = common, listed = common;
  kept.insert(kept.end(), {"--strata", "strata.txt", "--keep", "keep.txt", "--out", "k"});
  listed.insert(listed.end(), {"--strata", "big.txt", "--out", "l"});
  for (const auto& options : {kept, listed}) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(dir / "k.pairs.tsv"), ReadFile(dir / "l.pairs.tsv"));
  EXPECT_EQ(ReadFile(dir / "k.snps.tsv"), ReadFile(dir / "l.snps.tsv"));
  EXPECT_NE(ReadFile(dir / "k.log").find("one stratum only (big)"), std::string::npos) << ReadFile(dir / "k.log");
}

// A stratified scan of pair sets, or with a gap, records exactly the stratified plain
// screen's records of the pairs a brute-force enumeration of the scan lists (every tested
// pair recorded: --p-threshold 1, the gate off), with 1 and 3 threads, and its shards
// merged and its ranks give one run's tables. The fileset: 60 SNPs on chromosomes 1, 2, 3 and X, two
// strata (the filters' fixture).
TEST(StrataTest, ScansOfPairSetsRecordThePlainScreensRecordsOfTheirPairs) {
  ScratchDir dir;
  const fs::path fixture = fs::path(FIXTURES_DIR) / "filters";
  for (const char* name : {"stratified.bed", "stratified.bim", "stratified.fam", "strata.txt"}) {
    fs::copy_file(fixture / name, dir / name);
  }
  struct Snp {
    std::string id, chr;
    long long pos;
  };
  std::vector<Snp> snps;
  for (const std::string& line : SplitLines(ReadFile(dir / "stratified.bim"))) {
    std::istringstream fields(line);
    Snp snp;
    std::string morgans;
    if (fields >> snp.chr >> snp.id >> morgans >> snp.pos) snps.push_back(snp);
  }
  ASSERT_EQ(snps.size(), 60u);
  std::string a, b;
  for (std::size_t s = 0; s < snps.size(); ++s) {
    if (s % 3 == 0) a += snps[s].id + "\n";
    if (s % 2 == 1) b += snps[s].id + "\n";
  }
  dir.Write("a.txt", a);
  dir.Write("b.txt", b);
  const auto inA = [](std::size_t s) { return s % 3 == 0; };
  const auto inB = [](std::size_t s) { return s % 2 == 1; };
  const auto apart = [&](std::size_t x, std::size_t y, long long gapBp) {
    return snps[x].chr != snps[y].chr || std::llabs(snps[x].pos - snps[y].pos) >= gapBp;
  };
  struct Scan {
    std::string name;
    std::vector<std::string> options;
    std::function<bool(std::size_t, std::size_t)> holds;  // x < y
  };
  const std::vector<Scan> scans = {
      {"triangle", {"--set-a", "a.txt"}, [&](std::size_t x, std::size_t y) { return inA(x) && inA(y); }},
      {"rectangle with overlap", {"--set-a", "a.txt", "--set-b", "b.txt"},
       [&](std::size_t x, std::size_t y) { return (inA(x) && inB(y)) || (inB(x) && inA(y)); }},
      {"set against all, gap", {"--set-a", "a.txt", "--set-b", "all", "--gap", "3"},
       [&](std::size_t x, std::size_t y) { return (inA(x) || inA(y)) && apart(x, y, 3000); }},
      {"gap", {"--gap", "4.5"}, [&](std::size_t x, std::size_t y) { return apart(x, y, 4500); }},
  };
  const std::vector<std::string> common = {"--bfile", "stratified", "--strata", "strata.txt", "--strata-name", "SITE",
                                           "--p-threshold", "1", "--marginal-gate", "none", "--interaction", "--quiet"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with({"--out", "plain"})).exitStatus, 0);
  std::map<std::string, std::string> plain;  // by "IDX_A IDX_B"
  const std::vector<std::string> plainLines = SplitLines(ReadFile(dir / "plain.pairs.tsv"));
  const std::vector<std::map<std::string, std::string>> plainRows = ReadTable(dir / "plain.pairs.tsv");
  ASSERT_EQ(plainRows.size(), 60u * 59u / 2u);
  for (std::size_t r = 0; r < plainRows.size(); ++r) {
    plain[plainRows[r].at("IDX_A") + " " + plainRows[r].at("IDX_B")] = plainLines[r + 1];
  }
  for (const Scan& scan : scans) {
    std::vector<std::string> expected;
    for (std::size_t x = 0; x < snps.size(); ++x) {
      for (std::size_t y = x + 1; y < snps.size(); ++y) {
        if (scan.holds(x, y)) expected.push_back(plain.at(std::to_string(x) + " " + std::to_string(y)));
      }
    }
    std::sort(expected.begin(), expected.end());
    for (const char* threads : {"1", "3"}) {
      std::vector<std::string> options = scan.options;
      options.insert(options.end(), {"--threads", threads, "--out", "scan"});
      const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with(options));
      ASSERT_EQ(run.exitStatus, 0) << scan.name << ": " << run.err;
      std::vector<std::string> lines = SplitLines(ReadFile(dir / "scan.pairs.tsv"));
      lines.erase(lines.begin());
      lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(lines, expected) << scan.name << " threads " << threads;
      EXPECT_NE(ReadFile(dir / "scan.log").find("pairs tested: " + std::to_string(expected.size()) + "\n"),
                std::string::npos)
          << scan.name;
    }
    for (int k = 1; k <= 3; ++k) {
      std::vector<std::string> options = scan.options;
      options.insert(options.end(), {"--out", "sh", "--shard", std::to_string(k) + "/3"});
      const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), with(options));
      ASSERT_EQ(shard.exitStatus, 0) << scan.name << ": " << shard.err;
    }
    const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "sh"});
    ASSERT_EQ(merge.exitStatus, 0) << scan.name << ": " << merge.err;
    for (const char* table : {".pairs.tsv", ".snps.tsv"}) {
      EXPECT_EQ(ReadFile(dir / (std::string("sh") + table)), ReadFile(dir / (std::string("scan") + table)))
          << scan.name << table;
    }
#ifdef PAIRSCREEN_MPI_BIN
    const std::string mpirun = share_testing::FindMpirun();
    if (mpirun.empty()) continue;
    std::vector<std::string> options = scan.options;
    options.insert(options.end(), {"--out", "mpi"});
    const RunResult ranks =
        RunProgram(mpirun, dir.path(), share_testing::MpirunArguments(3, PAIRSCREEN_MPI_BIN, with(options)));
    ASSERT_EQ(ranks.exitStatus, 0) << scan.name << ": " << ranks.err;
    for (const char* table : {".pairs.tsv", ".snps.tsv"}) {
      EXPECT_EQ(ReadFile(dir / (std::string("mpi") + table)), ReadFile(dir / (std::string("scan") + table)))
          << scan.name << table;
    }
#endif
  }
}

// The number after `label` in the run log.
double LoggedFigure(const std::string& log, const std::string& label) {
  const std::size_t at = log.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(log.substr(at + label.size()));
}

// Two strata whose case shares and allele frequencies differ (make-dataset --strata-shift)
// confound the plain screen; conditioning on them brings the marginal test's lambda to
// about 1. The page says the screen is stratified, by what, with each stratum's groups.
TEST(StrataTest, ConditioningOnConfoundingStrataBringsLambdaToOne) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "2000", "--snps", "2000", "--strata-shift",
                                            "0.05", "--case-fraction", "0.3", "--seed", "3"});
  const std::vector<std::string> common = {"--bfile", "data", "--report", "--quiet", "--marginal-gate", "none"};
  std::vector<std::string> plain = common, stratified = common;
  plain.insert(plain.end(), {"--out", "u", "--p-threshold", "1e-8"});
  stratified.insert(stratified.end(), {"--out", "s", "--strata", "strata.txt", "--strata-name", "STRATUM"});
  for (const auto& options : {plain, stratified}) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  const std::string lambda = "genomic inflation lambda, marginal test (all SNPs): ";
  EXPECT_GT(LoggedFigure(ReadFile(dir / "u.log"), lambda), 1.5);
  const double conditional = LoggedFigure(ReadFile(dir / "s.log"), lambda);
  EXPECT_GE(conditional, 0.95);
  EXPECT_LE(conditional, 1.10);
  const std::string page = ReadFile(dir / "s.report.html");
  EXPECT_NE(page.find("<span id=\"strata\">stratified by <b>STRATUM</b> of strata.txt"), std::string::npos);
  EXPECT_NE(page.find("controls; B "), std::string::npos);
}

TEST(StrataTest, BadStrataAndCommandLinesAreRefusedInOneLine) {
  struct Case {
    std::string name;
    std::string table;  // the strata file's text; empty: the fixture's
    std::vector<std::string> options;
    int status;
    std::string message;
  };
  std::ostringstream many, none;
  many << "FID IID AGE\n";
  none << "FID IID SITE\n";
  for (int s = 1; s <= 150; ++s) {
    many << 'f' << s << " i" << s << ' ' << s % 40 << '\n';
    none << 'f' << s << " i" << s << " NA\n";
  }
  const std::string manyStrata = many.str(), noneLeft = none.str();
  const std::string twice = "FID IID SITE\nf1 i1 big\nf2 i2 mid\nf1 i1 big\n";
  const std::vector<Case> cases = {
      {"no column", "", {"--strata-name", "BATCH"}, 1, "strata.txt:1: no column 'BATCH'"},
      {"listed twice", twice, {"--strata-name", "SITE"}, 1, "strata.txt:4: sample 'f1 i1' (FID IID) already on line 2"},
      {"none left", noneLeft, {"--strata-name", "SITE"}, 1, "strata.txt: no sample left"},
      {"more than 32", manyStrata, {"--strata-name", "AGE"}, 1,
       "strata.txt: 40 strata in column 'AGE', at most 32 are screened; a continuous variable taken for a stratum is "
       "the usual cause"},
      {"statistic threshold", "", {"--strata-name", "SITE", "--full-threshold", "50"}, 2,
       "--full-threshold is refused with --strata"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    CopyFixture(dir.path());
    if (!c.table.empty()) dir.Write("strata.txt", c.table);
    std::vector<std::string> options = {"--bfile", "strata", "--strata", "strata.txt", "--out", "s", "--quiet"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    EXPECT_EQ(run.exitStatus, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << c.name << ": " << run.err;
    EXPECT_FALSE(dir.Exists("s.pairs.tsv")) << c.name;
  }
  // The text format has no sample IDs to match strata by.
  ScratchDir text;
  testing_support::MakeDataSet(text.path(), {"--samples", "20", "--snps", "5"});
  const RunResult run =
      RunProgram(PAIRSCREEN_MT_BIN, text.path(), {"--strata", "s.txt", "--strata-name", "S", "--out", "t"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--strata needs --bfile"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pairscreen
