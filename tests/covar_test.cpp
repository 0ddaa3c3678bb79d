// pairscreen-mt --covar through the program: without covariates the adjusted statistics
// are the screen's own (missing calls, cells of cases only); with covariates they are
// R's glm on a committed fixture (tests/fixtures/covar, made by make_expected.R); bad
// covariate files are refused with one line and nothing written; left-out samples are
// counted and not fitted; --follow-up-threshold adds exactly the unrecorded pairs whose
// p-value reaches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generated_data.h"
#include "test_support.h"

namespace {

using testing_support::Column;
using testing_support::ReadFile;
using testing_support::Rng;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;
using testing_support::WriteFile;

namespace fs = std::filesystem;

constexpr std::uint8_t kMissing = 3;
const std::string kFixture = std::string(FIXTURES_DIR) + "/covar/";

// ---- A PLINK 1 fileset written here, so that the test knows every genotype -------------

struct Fileset {
  std::vector<int> phenotype;  // 1 case, 0 control
  std::vector<Column> snps;    // copies of A2 per sample, or kMissing
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "text" + std::to_string(...).
std::string Prefixed(const char* prefix, std::size_t number) { return std::string(prefix).append(std::to_string(number)); }
std::string FidOf(std::size_t sample) { return Prefixed("f", sample); }
std::string IidOf(std::size_t sample) { return Prefixed("i", sample % 3); }  // repeated across families

// prefix.bed (SNP-major, 2 bits a sample, low bits first: 00 A1/A1, 10 A1/A2, 11 A2/A2,
// 01 missing), prefix.bim and prefix.fam.
void WriteFileset(const fs::path& prefix, const Fileset& f) {
  const std::size_t n = f.phenotype.size();
  std::string bed = {'\x6c', '\x1b', '\x01'};
  const char bits[4] = {0, 2, 3, 1};
  for (const Column& snp : f.snps) {
    std::string bytes((n + 3) / 4, '\0');
    for (std::size_t s = 0; s < n; ++s) bytes[s / 4] = static_cast<char>(bytes[s / 4] | bits[snp[s]] << (2 * (s % 4)));
    bed += bytes;
  }
  std::string bim, fam;
  for (std::size_t j = 0; j < f.snps.size(); ++j) {
    bim += Prefixed("1 rs", j) + Prefixed(" 0 ", 100 * (j + 1)) + " A G\n";
  }
  for (std::size_t s = 0; s < n; ++s) {
    fam += FidOf(s) + " " + IidOf(s) + " 0 0 1 " + (f.phenotype[s] ? "2" : "1") + "\n";
  }
  WriteFile(prefix.string() + ".bed", bed);
  WriteFile(prefix.string() + ".bim", bim);
  WriteFile(prefix.string() + ".fam", fam);
}

// Small samples with many pure cells: a joint genotype of cases only (rs0 x rs1), one of
// controls only (rs2 x rs3), a genotype of A of cases only (rs5), a monomorphic SNP (rs4)
// and missing calls (rs6, rs7).
Fileset SeparatedCells() {
  Rng rng(91);
  const std::size_t n = 90;
  Fileset f;
  f.snps.assign(8, Column(n));
  for (std::size_t s = 0; s < n; ++s) {
    for (int j = 0; j < 8; ++j) f.snps[j][s] = static_cast<std::uint8_t>(rng.Below(3));
    f.snps[4][s] = 1;
    const Column& g = f.snps[0];
    const bool caseOnly = g[s] == 2 && f.snps[1][s] == 2;
    const bool controlOnly = f.snps[2][s] == 0 && f.snps[3][s] == 2;
    f.phenotype.push_back(caseOnly ? 1 : controlOnly ? 0 : static_cast<int>(rng.Below(2)));
    if (f.snps[5][s] == 2 && !f.phenotype[s]) f.snps[5][s] = 1;
    for (int j : {6, 7}) {
      if (rng.Uniform() < 0.1) f.snps[j][s] = kMissing;
    }
  }
  return f;
}

// ---- Tables the program writes --------------------------------------------------------

struct Table {
  std::map<std::string, std::size_t> column;
  std::vector<std::vector<std::string>> rows;
  const std::string& At(std::size_t row, const std::string& name) const {
    const auto found = column.find(name);
    if (found == column.end()) throw std::runtime_error("no column " + name);
    return rows[row].at(found->second);
  }
  double Number(std::size_t row, const std::string& name) const { return std::stod(At(row, name)); }
  std::string Pair(std::size_t row) const { return At(row, "ID_A") + " " + At(row, "ID_B"); }
};

// A tab-separated table with a header line; a leading '#' is not part of the first name.
Table ReadTable(const fs::path& path) {
  Table t;
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  const auto split = [](const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t') fields.emplace_back();
      else fields.back() += c;
    }
    return fields;
  };
  std::vector<std::string> header = split(lines.at(0));
  if (!header[0].empty() && header[0][0] == '#') header[0].erase(0, 1);
  for (std::size_t c = 0; c < header.size(); ++c) t.column[header[c]] = c;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    t.rows.push_back(split(lines[l]));
    EXPECT_EQ(t.rows.back().size(), header.size()) << path << " line " << l + 1;
  }
  return t;
}

// The log line that starts with `start`, or "" when there is none.
std::string LogLine(const fs::path& log, const std::string& start) {
  for (const std::string& line : SplitLines(ReadFile(log))) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

RunResult RunMt(const fs::path& dir, const std::vector<std::string>& arguments) {
  return RunProgram(PAIRSCREEN_MT_BIN, dir, arguments);
}

// A covariate file of the .fam's samples with no covariate at all.
void WriteNoCovariates(const fs::path& fam, const fs::path& covariates) {
  std::string text = "FID IID\n";
  for (const std::string& line : SplitLines(ReadFile(fam))) {
    const std::vector<std::string> t = Tokens(line);
    if (t.size() >= 2) text += t[0] + " " + t[1] + "\n";
  }
  WriteFile(covariates, text);
}

bool Close(double actual, double expected, double tolerance) {
  return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

// Printed with six decimals, the two sides may each be off by half a unit of the last one.
constexpr double kPrinted = 1e-6 + 1e-9;
// P-values are printed with four significant digits.
constexpr double kPrintedP = 1e-3;

// Every adjusted column equals its screen column: the factor models without covariates are
// saturated, and their deviance differences are the log-linear statistics.
void ExpectAdjustedEqualsScreen(const Table& t) {
  ASSERT_FALSE(t.rows.empty());
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    SCOPED_TRACE(t.Pair(r));
    EXPECT_EQ(t.Number(r, "N_ADJ"), t.Number(r, "N_CASE") + t.Number(r, "N_CTRL"));
    for (const std::string name : {"PARTIAL_A", "PARTIAL_B", "FULL"}) {
      EXPECT_PRED3(Close, t.Number(r, "ADJ_" + name), t.Number(r, name), kPrinted) << name;
      EXPECT_EQ(t.At(r, "DF_ADJ_" + name), t.At(r, "DF_" + name)) << name;
      EXPECT_PRED3(Close, t.Number(r, "P_ADJ_" + name), t.Number(r, "P_" + name), kPrintedP) << name;
    }
  }
}

// ---- Without covariates: the screen's statistics ----------------------------------------

struct PropertyCase {
  std::string name;
  std::function<void(const fs::path& dir)> makeData;  // writes dir/data.{bed,bim,fam}
};

void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.name; }

class NoCovariates : public testing::TestWithParam<PropertyCase> {};

TEST_P(NoCovariates, AdjustedStatisticsAreTheScreens) {
  const ScratchDir dir;
  GetParam().makeData(dir.path());
  WriteNoCovariates(dir / "data.fam", dir / "none.txt");
  const RunResult run = RunMt(dir.path(), {"--bfile", "data", "--covar", "none.txt", "--partial-threshold", "-1",
                                           "--marginal-gate", "1e9", "--out", "out"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Table pairs = ReadTable(dir / "out.pairs.tsv");
  const std::size_t snps = SplitLines(ReadFile(dir / "data.bim")).size();
  EXPECT_EQ(pairs.rows.size(), snps * (snps - 1) / 2);  // every pair recorded
  ExpectAdjustedEqualsScreen(pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Covar, NoCovariates,
    testing::Values(PropertyCase{"GeneratedWithMissingCalls",
                                 [](const fs::path& dir) {
                                   testing_support::MakeDataSet(dir, {"--format", "bed", "--samples", "700", "--snps",
                                                                      "24", "--planted", "2", "--missing", "0.04",
                                                                      "--maf-min", "0.02", "--seed", "11"});
                                 }},
                    PropertyCase{"SeparatedCells",
                                 [](const fs::path& dir) { WriteFileset(dir / "data", SeparatedCells()); }}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

// ---- With covariates: R's glm ---------------------------------------------------------

// The same expected values for age and for age + 2e6 or + 1e9 (offsets.txt): an offset
// large against the spread changes only the mean, which the intercept takes.
class GlmFixture : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(GlmFixture, MatchesGlm) {
  const ScratchDir dir;
  const auto [file, age] = GetParam();
  const RunResult run = RunMt(dir.path(), {"--bfile", kFixture + "covar", "--covar", kFixture + file,
                                           "--covar-name", std::string(age) + ",sex,pc1", "--partial-threshold", "-1",
                                           "--marginal-gate", "1e9", "--out", "out"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // 260 analysed samples: one has no line in the file, four an NA in a chosen column (an
  // NA in the unchosen column leaves its sample in).
  EXPECT_EQ(LogLine(dir / "out.log", "follow-up samples fitted:"),
            "follow-up samples fitted: 255 (1 absent from the covariate file, 4 with a missing covariate)");
  EXPECT_EQ(LogLine(dir / "out.log", "pairs followed up:"), "pairs followed up: 45 recorded, 0 beyond the records");

  const Table pairs = ReadTable(dir / "out.pairs.tsv");
  std::map<std::string, std::size_t> rowOf;
  for (std::size_t r = 0; r < pairs.rows.size(); ++r) rowOf[pairs.Pair(r)] = r;
  const std::vector<std::string> lines = SplitLines(ReadFile(kFixture + "expected.txt"));
  const std::vector<std::string> names = Tokens(lines.at(0));
  ASSERT_EQ(lines.size(), 46u);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> expected = Tokens(lines[l]);
    const std::string pair = expected[0] + " " + expected[1];
    SCOPED_TRACE(pair);
    ASSERT_TRUE(rowOf.count(pair));
    const std::size_t r = rowOf[pair];
    for (std::size_t c = 2; c < names.size(); ++c) {
      // The fixture gives natural logs of the p-values; the table gives the p-values.
      const bool logP = names[c].rfind("LOGP_", 0) == 0;
      const std::string column = logP ? "P_" + names[c].substr(5) : names[c];
      const std::string& actual = pairs.At(r, column);
      if (expected[c] == "NA") {
        EXPECT_EQ(actual, "NA") << column;
        continue;
      }
      const double value = std::stod(expected[c]);
      if (names[c].rfind("DF_", 0) == 0 || names[c] == "N_ADJ") {
        EXPECT_EQ(std::stod(actual), value) << column;
      } else if (logP) {
        EXPECT_PRED3(Close, std::stod(actual), std::exp(value), kPrintedP) << column;
      } else if (names[c] == "INT_OR" || names[c] == "INT_SE") {
        EXPECT_PRED3(Close, std::stod(actual), value, 1e-5) << column;  // six significant digits
      } else {
        EXPECT_PRED3(Close, std::stod(actual), value, kPrinted) << column;
      }
    }
    // Only the pair whose 1-df models separate has a note, and it says why.
    const std::size_t oneDfP = static_cast<std::size_t>(std::find(names.begin(), names.end(), "LOGP_INT") - names.begin());
    const bool separated = expected.at(oneDfP) == "NA";
    EXPECT_EQ(pairs.At(r, "ADJ_NOTE").find("separated") != std::string::npos, separated) << pairs.At(r, "ADJ_NOTE");
  }
}

// With --interaction the pairs of the top interaction list are followed up too: each of
// its rows is the pair's row of the pairs table (checked against glm above), adjusted
// columns included, and the log counts them.
TEST(Covar, TopInteractionPairsAreFollowedUp) {
  const ScratchDir dir;
  const RunResult run = RunMt(dir.path(), {"--bfile", kFixture + "covar", "--covar", kFixture + "covariates.txt",
                                           "--covar-name", "age,sex,pc1", "--partial-threshold", "-1",
                                           "--marginal-gate", "1e9", "--interaction", "--top-interaction", "5",
                                           "--report", "--out", "out"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(LogLine(dir / "out.log", "pairs followed up:"),
            "pairs followed up: 45 recorded, 0 beyond the records, 5 top interaction pairs");
  const Table pairs = ReadTable(dir / "out.pairs.tsv");
  const Table top = ReadTable(dir / "out.top-interaction.tsv");
  ASSERT_EQ(top.rows.size(), 5u);
  EXPECT_EQ(top.column, pairs.column);
  std::map<std::string, std::size_t> rowOf;
  for (std::size_t r = 0; r < pairs.rows.size(); ++r) rowOf[pairs.Pair(r)] = r;
  for (std::size_t r = 0; r < top.rows.size(); ++r) {
    SCOPED_TRACE(top.Pair(r));
    ASSERT_TRUE(rowOf.count(top.Pair(r)));
    EXPECT_EQ(top.rows[r], pairs.rows[rowOf[top.Pair(r)]]);
    EXPECT_NE(top.At(r, "ADJ_INTERACTION"), "NA");
  }
  // The page's table of the list has the pair's P_ADJ_INTERACTION, and its top pairs table
  // the interaction columns too: each read by its header's name, as the tables' are.
  const std::string page = ReadFile(dir / "out.report.html");
  for (const std::string id : {"interaction-table", "top-table"}) {
    SCOPED_TRACE(id);
    const std::size_t from = page.find("id=\"" + id + "\"");
    ASSERT_NE(from, std::string::npos);
    const std::string table = page.substr(from, page.find("</table>", from) - from);
    std::vector<std::string> names;
    const std::regex header("title=\"sort by ([A-Z0-9_#]+)\"");
    for (auto h = std::sregex_iterator(table.begin(), table.end(), header); h != std::sregex_iterator(); ++h) {
      names.push_back((*h)[1].str());
    }
    const std::regex row("<tr class=\"pair-row\">(.*?)</tr>");
    const std::regex cell("<td[^>]*>([^<]*)</td>");
    std::size_t rows = 0;
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r, ++rows) {
      const std::string cellsText = (*r)[1].str();
      std::map<std::string, std::string> shown;
      std::size_t c = 0;
      for (auto t = std::sregex_iterator(cellsText.begin(), cellsText.end(), cell); t != std::sregex_iterator(); ++t) {
        if (c < names.size()) shown[names[c]] = (*t)[1].str();
        ++c;
      }
      ASSERT_EQ(c, names.size());
      const std::string pair = shown["ID_A"] + " " + shown["ID_B"];
      SCOPED_TRACE(pair);
      ASSERT_TRUE(rowOf.count(pair));
      const std::size_t inPairs = rowOf[pair];
      for (const char* name : {"INTERACTION", "DF_INTERACTION", "P_INTERACTION", "P_ADJ_FULL", "P_ADJ_INTERACTION", "P_INT"}) {
        EXPECT_EQ(shown[name], pairs.At(inPairs, name)) << name;
      }
    }
    EXPECT_EQ(rows, id == "interaction-table" ? top.rows.size() : pairs.rows.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Covar, GlmFixture,
                         testing::Values(std::make_pair("covariates.txt", "age"), std::make_pair("offsets.txt", "age_2e6"),
                                         std::make_pair("offsets.txt", "age_1e9")),
                         [](const testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
                           return std::string(info.param.second);
                         });

// The report page of a run with --covar and --top: the top table is the --top list with
// the follow-up's adjusted values, the run panel counts the pairs that keep the
// Bonferroni value, the page gives no advice to run --covar, and PREFIX.top.tsv keeps its
// N rows although the run keeps more first-ranked pairs for the page.
TEST(Covar, ReportPageShowsTheAdjustedResultsOfTheTopList) {
  const ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "1500", "--snps", "40", "--planted", "3",
                                            "--seed", "7", "--prefix", "data"});
  std::string covariates = "FID IID x\n";
  Rng rng(9);
  for (const std::string& line : SplitLines(ReadFile(dir / "data.fam"))) {
    const std::vector<std::string> t = Tokens(line);
    if (t.size() >= 2) covariates += t[0] + " " + t[1] + " " + std::to_string(rng.Uniform(0, 1)) + "\n";
  }
  WriteFile(dir / "cov.txt", covariates);
  const RunResult run = RunMt(dir.path(), {"--bfile", "data", "--covar", "cov.txt", "--partial-threshold", "-1",
                                           "--marginal-gate", "1e9", "--top", "5", "--report", "--out", "out"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(SplitLines(ReadFile(dir / "out.top.tsv")).size(), 1u + 5u);
  const std::string page = ReadFile(dir / "out.report.html");
  for (const std::string& shown : {std::string("All 5 pairs of the <code>--top 5</code> list"),
                                   std::string("title=\"sort by P_ADJ_FULL\""), std::string("title=\"sort by P_INT\""),
                                   std::string("id=\"adjusted-bonferroni\""), std::string("id=\"bonferroni-pairs\"")}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(page.find("Adjust for it"), std::string::npos);
  // The count of pairs that keep the Bonferroni value, from pairs.tsv (every pair recorded).
  const Table pairs = ReadTable(dir / "out.pairs.tsv");
  const double bound = 0.05 / static_cast<double>(pairs.rows.size());
  int below = 0, kept = 0;
  for (std::size_t r = 0; r < pairs.rows.size(); ++r) {
    if (!(pairs.Number(r, "P_FULL") < bound)) continue;
    ++below;
    kept += pairs.Number(r, "P_ADJ_FULL") < bound;
  }
  EXPECT_GT(below, 0);
  const std::string count = std::to_string(kept) + " of " + std::to_string(below);
  EXPECT_NE(page.find("id=\"adjusted-bonferroni\">" + count + "<"), std::string::npos) << count;
  // Every pair is recorded and followed up: the five rows have their adjusted p-values.
  const std::size_t table = page.find("id=\"top-table\"");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(page.find("data-v=\"NaN\">.</td>", table), std::string::npos);
}

// ---- Samples left out are counted and not fitted --------------------------------------

// Per pair, the samples called for both SNPs and kept for the follow-up.
std::int64_t CalledAndKept(const Fileset& f, std::size_t a, std::size_t b, const std::vector<bool>& kept) {
  std::int64_t count = 0;
  for (std::size_t s = 0; s < f.phenotype.size(); ++s) {
    count += kept[s] && f.snps[a][s] != kMissing && f.snps[b][s] != kMissing;
  }
  return count;
}

TEST(Covar, SamplesAbsentOrWithNaAreCountedAndLeftOut) {
  struct Case {
    std::string name;
    bool withCovariate;  // else the file has only FID IID
  };
  for (const Case& c : {Case{"no covariates", false}, Case{"one covariate", true}}) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const Fileset f = SeparatedCells();
    WriteFileset(dir / "data", f);
    Rng rng(5);
    std::vector<bool> kept(f.phenotype.size(), true);
    std::string text = c.withCovariate ? "FID IID age\n" : "FID IID\n";
    int absent = 0, missing = 0;
    for (std::size_t s = 0; s < f.phenotype.size(); ++s) {
      if (s % 9 == 4) {
        kept[s] = false, ++absent;
        continue;
      }
      text += FidOf(s) + " " + IidOf(s);
      if (c.withCovariate && s % 11 == 2) {
        text += " NA\n";
        kept[s] = false, ++missing;
      } else if (c.withCovariate) {
        text += Prefixed(" ", 20 + rng.Below(50)) + "\n";
      } else {
        text += "\n";
      }
    }
    text += "f999 i0" + std::string(c.withCovariate ? " 30" : "") + "\n";  // not in the .fam: ignored
    WriteFile(dir / "cov.txt", text);
    const RunResult run = RunMt(dir.path(), {"--bfile", "data", "--covar", "cov.txt", "--partial-threshold", "-1",
                                             "--marginal-gate", "1e9", "--out", "out"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::int64_t fitted = std::count(kept.begin(), kept.end(), true);
    EXPECT_EQ(LogLine(dir / "out.log", "follow-up samples fitted:"),
              "follow-up samples fitted: " + std::to_string(fitted) + " (" + std::to_string(absent) +
                  " absent from the covariate file, " + std::to_string(missing) + " with a missing covariate)");
    const Table pairs = ReadTable(dir / "out.pairs.tsv");
    ASSERT_EQ(pairs.rows.size(), 28u);
    for (std::size_t r = 0; r < pairs.rows.size(); ++r) {
      const auto a = static_cast<std::size_t>(pairs.Number(r, "IDX_A"));
      const auto b = static_cast<std::size_t>(pairs.Number(r, "IDX_B"));
      EXPECT_EQ(pairs.Number(r, "N_ADJ"), CalledAndKept(f, a, b, kept)) << pairs.Pair(r);
    }
  }
}

// ---- Refused input ----------------------------------------------------------------------

struct RefusedCase {
  std::string name;
  std::string covariates;  // the covariate file's content; samples f0 i0 .. f39 i0
  std::vector<std::string> extra;
  int exitStatus;
  std::vector<std::string> messageParts;
};

std::string CovariateLines(const std::string& header, const std::function<std::string(int)>& values) {
  std::string text = header + "\n";
  for (int s = 0; s < 40; ++s) text += FidOf(s) + " " + IidOf(s) + " " + values(s) + "\n";
  return text;
}

TEST(Covar, RefusedInputGivesOneLineAndWritesNothing) {
  const auto age = [](int s) { return std::to_string(20 + (s * 7) % 31); };
  const auto ageSex = [&](int s) { return age(s) + " " + std::to_string(s % 2); };
  const std::string good = CovariateLines("FID IID age sex", ageSex);
  std::string twice = good + FidOf(3) + " " + IidOf(3) + " 30 1\n";
  const std::vector<RefusedCase> cases = {
      {"absent column", good, {"--covar-name", "age,height"}, 1, {"cov.txt:1:", "no column named height"}},
      {"word", CovariateLines("FID IID age sex", [&](int s) { return s == 5 ? "abc 1" : ageSex(s); }), {}, 1,
       {"cov.txt:7:", "abc", "column age", "neither a number nor NA"}},
      {"infinity", CovariateLines("FID IID age sex", [&](int s) { return s == 0 ? "30 inf" : ageSex(s); }), {}, 1,
       {"cov.txt:2:", "inf", "column sex"}},
      {"sample twice", twice, {}, 1, {"cov.txt:42:", "f3 i0", "listed twice", "line 5"}},
      {"no sample left", CovariateLines("FID IID age", [&](int s) { return s < 40 ? "NA" : age(s); }), {}, 1,
       {"cov.txt", "no sample left", "40 have an NA"}},
      {"no sample matched",
       "FID IID age\n" + std::string("g1 i1 30\ng2 i2 31\n"), {}, 1, {"cov.txt", "no sample left", "40 have no line"}},
      {"constant", CovariateLines("FID IID age c", [&](int s) { return age(s) + " 7"; }), {}, 1,
       {"cov.txt", "covariate c is constant"}},
      {"collinear",
       CovariateLines("FID IID age sex both", [&](int s) { return ageSex(s) + " " + std::to_string(2 * (20 + (s * 7) % 31) - s % 2); }),
       {}, 1, {"cov.txt", "covariate both is collinear", "age", "sex"}},
      {"chosen twice", good, {"--covar-name", "age,sex,age"}, 1, {"covariate age is chosen twice"}},
      {"no file", "", {"--covar", "absent.txt"}, 1, {"absent.txt"}},
      {"no --bfile", good, {"--bfile", ""}, 2, {"--covar needs --bfile"}},
  };
  Fileset f;
  Rng rng(3);
  for (int s = 0; s < 40; ++s) f.phenotype.push_back(s % 2);
  for (int j = 0; j < 4; ++j) {
    f.snps.emplace_back();
    for (int s = 0; s < 40; ++s) f.snps.back().push_back(static_cast<std::uint8_t>(rng.Below(3)));
  }
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    WriteFileset(dir / "data", f);
    if (!c.covariates.empty()) WriteFile(dir / "cov.txt", c.covariates);
    fs::create_directory(dir / "out");
    std::vector<std::string> arguments = {"--bfile", "data", "--covar", "cov.txt", "--out", "out/r"};
    for (std::size_t e = 0; e < c.extra.size(); e += 2) {
      const auto found = std::find(arguments.begin(), arguments.end(), c.extra[e]);
      if (found != arguments.end() && c.extra[e + 1].empty()) {
        arguments.erase(found, found + 2);  // "--bfile" "": leave the option out
      } else if (found != arguments.end()) {
        *(found + 1) = c.extra[e + 1];
      } else {
        arguments.insert(arguments.end(), {c.extra[e], c.extra[e + 1]});
      }
    }
    const RunResult run = RunMt(dir.path(), arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    const std::vector<std::string> lines = SplitLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    for (const std::string& part : c.messageParts) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "a file or a temporary is left in the output folder";
  }
}

// ---- --follow-up-threshold ----------------------------------------------------------

// The smallest of a row's three unadjusted p-values.
double SmallestP(const Table& t, std::size_t r) {
  double smallest = 1.0;
  for (const char* p : {"P_PARTIAL_A", "P_PARTIAL_B", "P_FULL"}) smallest = std::min(smallest, t.Number(r, p));
  return smallest;
}

TEST(Covar, FollowUpThresholdAddsExactlyTheUnrecordedPairsThatReachIt) {
  const ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "800", "--snps", "60", "--planted", "3",
                                            "--missing", "0.02", "--seed", "21"});
  WriteNoCovariates(dir / "data.fam", dir / "none.txt");
  // Every gated pair with its p-values.
  const RunResult all = RunMt(dir.path(), {"--bfile", "data", "--partial-threshold", "-1", "--out", "all"});
  ASSERT_EQ(all.exitStatus, 0) << all.err;
  const Table every = ReadTable(dir / "all.pairs.tsv");
  // A threshold near 0.02 in a gap between the printed p-values, which have four digits:
  // no pair's p-value is then close enough to it for the printing to hide its side.
  std::vector<double> ps;
  for (std::size_t r = 0; r < every.rows.size(); ++r) ps.push_back(SmallestP(every, r));
  std::sort(ps.begin(), ps.end());
  auto above = std::lower_bound(ps.begin(), ps.end(), 0.02);
  while (above != ps.end() && above != ps.begin() && *above < *(above - 1) * 1.01) ++above;
  ASSERT_TRUE(above != ps.end() && above != ps.begin());
  const std::string thresholdText = std::to_string(std::sqrt(*above * *(above - 1)));
  const double threshold = std::stod(thresholdText);

  const RunResult followed = RunMt(dir.path(), {"--bfile", "data", "--covar", "none.txt", "--follow-up-threshold",
                                                thresholdText, "--out", "followed"});
  ASSERT_EQ(followed.exitStatus, 0) << followed.err;
  std::set<std::string> recorded, beyond, expected;
  const Table pairs = ReadTable(dir / "followed.pairs.tsv");
  for (std::size_t r = 0; r < pairs.rows.size(); ++r) recorded.insert(pairs.Pair(r));
  const Table followUp = ReadTable(dir / "followed.followup.tsv");
  for (std::size_t r = 0; r < followUp.rows.size(); ++r) beyond.insert(followUp.Pair(r));
  for (std::size_t r = 0; r < every.rows.size(); ++r) {
    if (SmallestP(every, r) <= threshold && !recorded.count(every.Pair(r))) expected.insert(every.Pair(r));
  }
  ASSERT_GE(recorded.size(), 1u);
  ASSERT_GE(expected.size(), 10u);  // the threshold reaches beyond the records
  EXPECT_EQ(beyond.size(), followUp.rows.size()) << "a pair followed up twice";
  EXPECT_EQ(beyond, expected) << "threshold " << threshold;
  EXPECT_EQ(LogLine(dir / "followed.log", "pairs followed up:"),
            "pairs followed up: " + std::to_string(recorded.size()) + " recorded, " + std::to_string(expected.size()) +
                " beyond the records");
  ExpectAdjustedEqualsScreen(followUp);  // the beyond pairs' fits are of their own SNPs
}

}  // namespace
