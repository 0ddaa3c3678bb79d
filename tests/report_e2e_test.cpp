// pairscreen-mt --report from end to end: runs on the example data set and on generated
// ones, each page opened in headless Chromium as a reader would, the page checked against
// the run's own tables and log (points of the interaction map and rows of the top table
// against PREFIX.pairs.tsv, lambda against PREFIX.log); and the inflation factors in the
// log checked independently: recomputed from the tables, about 1 on null data, above 1
// on data with a stratum of its own. Screenshots go to report_e2e/ under the test's
// working directory. The browser cases are skipped without chromium on PATH.

#include <gtest/gtest.h>
#include <unistd.h>

#define MATHLIB_STANDALONE
#include <Rmath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <utility>
#include <sstream>

#include "generated_data.h"
#include "reference_statistics.h"
#include "report_test_input.h"
#include "headless_chromium.h"
#include "test_support.h"

namespace pairscreen {
namespace {

namespace fs = std::filesystem;
using report_test::AttributeOf;
using report_test::Count;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;

// Drawn at most in the interaction map and rows of the top table, as the page promises.
constexpr std::size_t kMapPoints = 5000;
constexpr std::size_t kTableRows = 100;

using testing_support::BodyAttribute;
using testing_support::Chromium;
using testing_support::ConsoleLines;
using testing_support::RunChromium;

// ---- What the run wrote ------------------------------------------------------------------

std::vector<std::string> SplitTabs(const std::string& line) { return testing_support::SplitAt(line, '\t'); }

// The data rows of a table file, each split at its tabs, and the column of `name`.
struct TableFile {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  std::size_t Column(const std::string& name) const {
    const auto at = std::find(header.begin(), header.end(), name);
    if (at == header.end()) throw std::runtime_error("no column " + name);
    return static_cast<std::size_t>(at - header.begin());
  }
};

TableFile ReadTable(const fs::path& path) {
  TableFile table;
  for (const std::string& line : SplitLines(ReadFile(path))) {
    if (line.empty()) continue;
    if (table.header.empty()) {
      table.header = SplitTabs(line);
    } else {
      table.rows.push_back(SplitTabs(line));
    }
  }
  return table;
}

// log10 of a p-value as the tables print it, also below the smallest double
// ("3.162e-412"); NaN for "nan".
double Log10OfPText(const std::string& text) {
  const std::size_t e = text.find('e');
  const std::string mantissaText = text.substr(0, e);
  char* end = nullptr;
  const double mantissa = std::strtod(mantissaText.c_str(), &end);
  if (mantissaText.empty() || *end != '\0' || !(mantissa > 0)) return std::nan("");
  const double exponent = e == std::string::npos ? 0 : std::strtod(text.substr(e + 1).c_str(), nullptr);
  return std::log10(mantissa) + exponent;
}

// The figure after "NAME: " in the log, NaN for "NA" or no such line.
double LogFigure(const std::string& log, const std::string& name) {
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(name, 0) == 0) {
      const std::string value = line.substr(line.rfind(": ") + 2);
      return value == "NA" ? std::nan("") : std::stod(value);
    }
  }
  return std::nan("");
}

double LogLambdaMarginal(const std::string& log) {
  return LogFigure(log, "genomic inflation lambda, marginal test");
}
double LogLambdaFull(const std::string& log) { return LogFigure(log, "genomic inflation lambda, full test"); }
double LogLambdaInteraction(const std::string& log) {
  return LogFigure(log, "genomic inflation lambda, interaction test");
}

// ---- An inflation factor computed apart from the program ---------------------------------

// The chi-square of 1 df with upper tail p is z^2 for the normal z with P(|Z| > z) = p:
// z found by bisection on erfc, without the program's quantile function.
double ChiSquare1DfUpperQuantile(double p) {
  double low = 0, high = 40;
  for (int step = 0; step < 200; ++step) {
    const double middle = (low + high) / 2;
    (std::erfc(middle / std::sqrt(2.0)) > p ? low : high) = middle;
  }
  return low * low;
}

// lambda from printed p-values: median (mean of the middle two for an even count) turned
// into a 1-df chi-square, over the 1-df median 0.45493642 (R: qchisq(0.5, 1)).
double LambdaOfPTexts(const std::vector<std::string>& texts) {
  std::vector<double> p;
  for (const std::string& text : texts) {
    const double log10P = Log10OfPText(text);
    if (!std::isnan(log10P)) p.push_back(std::pow(10.0, log10P));
  }
  std::sort(p.begin(), p.end());
  const std::size_t m = p.size() / 2;
  const double median = p.size() % 2 == 1 ? p[m] : (p[m - 1] + p[m]) / 2;
  return ChiSquare1DfUpperQuantile(median) / 0.45493642311957283;
}

std::vector<std::string> ColumnOf(const TableFile& table, const std::string& name) {
  std::vector<std::string> values;
  const std::size_t column = table.Column(name);
  for (const auto& row : table.rows) values.push_back(row[column]);
  return values;
}

// ---- Running the program --------------------------------------------------------------

// pairscreen-mt in dir, writing PREFIX "run" there; the extra arguments pick the input.
void RunReport(const fs::path& dir, std::vector<std::string> arguments) {
  for (const char* fixed : {"--out", "run", "--report", "--no-progress"}) arguments.push_back(fixed);
  const RunResult result = testing_support::RunProgram(PAIRSCREEN_MT_BIN, dir, arguments);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
}

// A text data set of two strata, each made by make-dataset: its rows are the rows of the
// first followed by those of the second (the same SNPs, other samples).
void WriteTwoStrata(const fs::path& dir, const std::vector<std::string>& first,
                    const std::vector<std::string>& second) {
  ScratchDir a, b;
  testing_support::MakeDataSet(a.path(), first);
  testing_support::MakeDataSet(b.path(), second);
  testing_support::WriteFile(dir / "data1.txt", ReadFile(a / "data1.txt") + ReadFile(b / "data1.txt"));
  testing_support::WriteFile(dir / "filenamelist.txt", "data1.txt\n");
}

// ---- The page in the browser -------------------------------------------------------------

// The text of every cell of each table row, in the order shown.
std::vector<std::vector<std::string>> TableRows(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  const std::regex row("<tr class=\"pair-row\">(.*?)</tr>");
  const std::regex cell("<td[^>]*>([^<]*)</td>");
  for (auto r = std::sregex_iterator(dom.begin(), dom.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string cells = (*r)[1].str();
    std::vector<std::string> texts;
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c) {
      texts.push_back((*c)[1].str());
    }
    rows.push_back(texts);
  }
  return rows;
}

// The page's DOM once its script has run in the browser, which must run it without an
// error or a console line; empty when the browser failed.
std::string OpenedPage(const std::string& chromium, const fs::path& page) {
  const RunResult dump = RunChromium(chromium, {"--enable-logging=stderr", "--v=0", "--dump-dom", "file://" + page.string()});
  EXPECT_EQ(dump.exitStatus, 0) << dump.err;
  if (dump.exitStatus != 0) return "";
  EXPECT_EQ(BodyAttribute(dump.out, "data-ready"), "1") << "the page's script did not finish";
  EXPECT_EQ(BodyAttribute(dump.out, "data-js-errors"), "0") << BodyAttribute(dump.out, "data-js-error-text");
  EXPECT_EQ(ConsoleLines(dump.err), "");
  return dump.out;
}

void CheckPageLambda(const std::string& dom, const std::string& id, double fromLog) {
  SCOPED_TRACE(id);
  const std::string exact = AttributeOf(dom, id, "data-lambda");
  ASSERT_NE(exact, "(missing)");
  // The log has four decimals.
  EXPECT_NEAR(std::stod(exact), fromLog, 5.0001e-5);
  // The reader sees three decimals of the same value.
  char shown[64];
  std::snprintf(shown, sizeof shown, "<b>%.3f</b>", std::stod(exact));
  const std::size_t at = dom.find("id=\"" + id + "\"");
  EXPECT_NE(dom.find(shown, at), std::string::npos) << shown;
}

class ReportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(screenshots_); }

  // Opens dir/run.report.html in the browser and checks it against dir/run.pairs.tsv and
  // dir/run.log; saves a screenshot as NAME.png.
  void CheckPage(const fs::path& dir, const std::string& name) {
    SCOPED_TRACE(name);
    const std::string chromium = Chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the report page is not checked in a browser";
    const fs::path page = fs::absolute(dir / "run.report.html");
    const std::string dom = OpenedPage(chromium, page);

    const TableFile pairs = ReadTable(dir / "run.pairs.tsv");
    const std::size_t recorded = pairs.rows.size();
    EXPECT_EQ(Count(dom, "class=\"pair-point\""), std::min(recorded, kMapPoints));
    EXPECT_EQ(AttributeOf(dom, "interaction-map", "data-points"), std::to_string(std::min(recorded, kMapPoints)));
    CheckTopTable(TableRows(dom), pairs);

    const std::string log = ReadFile(dir / "run.log");
    CheckPageLambda(dom, "lambda-marginal", LogLambdaMarginal(log));
    CheckPageLambda(dom, "lambda-full", LogLambdaFull(log));
    if (!std::isnan(LogLambdaInteraction(log))) CheckPageLambda(dom, "lambda-interaction", LogLambdaInteraction(log));

    const fs::path png = screenshots_ / (name + ".png");
    fs::remove(png);
    const RunResult shot = RunChromium(
        chromium, {"--hide-scrollbars", "--window-size=1400,2400", "--screenshot=" + png.string(), "file://" + page.string()});
    ASSERT_EQ(shot.exitStatus, 0) << shot.err;
    EXPECT_EQ(ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }

  // The table shows min(100, recorded) rows, each a row of pairs.tsv cell for cell, in
  // ascending P_FULL, and no pair left out has a smaller P_FULL than one shown.
  static void CheckTopTable(const std::vector<std::vector<std::string>>& shown, const TableFile& pairs) {
    ASSERT_EQ(shown.size(), std::min(pairs.rows.size(), kTableRows));
    const std::size_t pFull = pairs.Column("P_FULL");
    std::multiset<std::vector<std::string>> unshown(pairs.rows.begin(), pairs.rows.end());
    double previous = -INFINITY;
    for (const auto& row : shown) {
      const auto at = unshown.find(row);
      ASSERT_NE(at, unshown.end()) << "a table row that is not in pairs.tsv: " << ::testing::PrintToString(row);
      unshown.erase(at);
      const double log10P = Log10OfPText(row[pFull]);
      EXPECT_GE(log10P, previous) << "rows out of P_FULL order";
      previous = log10P;
    }
    for (const auto& row : unshown) {
      const double log10P = Log10OfPText(row[pFull]);
      if (!std::isnan(log10P)) {
        EXPECT_GE(log10P, previous) << "a stronger pair was left out of the table";
      }
    }
  }

  fs::path screenshots_ = fs::current_path() / "report_e2e";
};

TEST_F(ReportEndToEnd, ExampleDataSet) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {}));
  // Without --interaction nothing of the interaction test: no plot, lambda or column.
  const std::string page = ReadFile(dir / "run.report.html");
  for (const char* absent : {"id=\"qq-interaction\"", "id=\"lambda-interaction\"", "INTERACTION"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  EXPECT_TRUE(std::isnan(LogLambdaInteraction(ReadFile(dir / "run.log"))));
  CheckPage(dir.path(), "example");
}

// Every tested pair recorded: more than the map draws and the table shows. The example's
// 44,850 pairs are under the million sampled, so the QQ sample is all of them and the
// full test's lambda can be recomputed from pairs.tsv; the marginal one from snps.tsv.
TEST_F(ReportEndToEnd, ExampleWithEveryPairRecorded) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {"--p-threshold", "1"}));
  const std::string log = ReadFile(dir / "run.log");
  const TableFile pairs = ReadTable(dir / "run.pairs.tsv");
  ASSERT_EQ(static_cast<double>(pairs.rows.size()), LogFigure(log, "pairs tested"));
  ASSERT_GT(pairs.rows.size(), kMapPoints);
  // The tables print p to four significant digits: lambda to about 1e-3.
  EXPECT_NEAR(LogLambdaFull(log), LambdaOfPTexts(ColumnOf(pairs, "P_FULL")), 2e-3);
  EXPECT_NEAR(LogLambdaMarginal(log), LambdaOfPTexts(ColumnOf(ReadTable(dir / "run.snps.tsv"), "P")), 2e-3);
  CheckPage(dir.path(), "example-every-pair");
}

// The same with the interaction test recording every tested pair (--interaction-p 1):
// the interaction's lambda of the page and the log recomputed from the P_INTERACTION
// column, the red points of its QQ plot the first-ranked pairs of that column at their
// ranks, and (in the browser) the top table's rows those of pairs.tsv with its
// interaction columns, cell for cell.
TEST_F(ReportEndToEnd, ExampleWithEveryPairRecordedByTheInteraction) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {"--interaction", "--interaction-p", "1"}));
  const std::string log = ReadFile(dir / "run.log");
  const TableFile pairs = ReadTable(dir / "run.pairs.tsv");
  ASSERT_EQ(static_cast<double>(pairs.rows.size()), LogFigure(log, "pairs tested"));
  const std::vector<std::string> pInteraction = ColumnOf(pairs, "P_INTERACTION");
  const double fromTable = LambdaOfPTexts(pInteraction);
  EXPECT_GT(fromTable, 1.2);  // apart from 1, so that a lambda of other p-values would show
  EXPECT_NEAR(LogLambdaInteraction(log), fromTable, 2e-3);
  EXPECT_GT(std::abs(LogLambdaInteraction(log) - LogLambdaFull(log)), 0.01);
  const std::string page = ReadFile(dir / "run.report.html");
  EXPECT_NEAR(std::stod(AttributeOf(page, "lambda-interaction", "data-lambda")), fromTable, 2e-3);

  std::vector<double> log10P;
  for (const std::string& text : pInteraction) log10P.push_back(Log10OfPText(text));
  std::sort(log10P.begin(), log10P.end());
  const std::size_t from = page.find("<svg class=\"plot\" id=\"qq-interaction\"");
  ASSERT_NE(from, std::string::npos);
  const std::string plot = page.substr(from, page.find("</svg>", from) - from);
  const std::regex point("<circle class=\"qq-tail\"[^>]* data-rank=\"([0-9]+)\" data-q=\"([^\"]+)\"");
  std::set<long> ranks;
  for (auto it = std::sregex_iterator(plot.begin(), plot.end(), point); it != std::sregex_iterator(); ++it) {
    const long rank = std::stol((*it)[1]);
    ASSERT_GE(rank, 1);
    ASSERT_LE(static_cast<std::size_t>(rank), log10P.size());
    // The table prints four significant digits: 2.2e-4 in log10 p.
    EXPECT_NEAR(std::stod((*it)[2]), -log10P[static_cast<std::size_t>(rank - 1)], 3e-4) << "rank " << rank;
    ranks.insert(rank);
  }
  ASSERT_GT(ranks.size(), 20u);
  EXPECT_EQ(*ranks.begin(), 1);
  CheckPage(dir.path(), "example-every-pair-interaction");
}

TEST_F(ReportEndToEnd, GeneratedFilesetWithPlantedPairs) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--samples", "2000", "--snps", "2000", "--planted", "3", "--seed", "5",
                                            "--format", "bed", "--prefix", "data"});
  // A few hundred pairs of p below 1e-4 under the null, and the three planted ones.
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {"--bfile", "data", "--p-threshold", "1e-4"}));
  const std::size_t recorded = ReadTable(dir / "run.pairs.tsv").rows.size();
  EXPECT_GT(recorded, kTableRows);
  EXPECT_LT(recorded, kMapPoints);
  CheckPage(dir.path(), "generated");
}

// With --interaction and --top-interaction N the page shows that list below the top
// pairs: each row is the row of run.top-interaction.tsv cell for cell, in its order, and
// the page's script, which also sorts this table, runs without error.
TEST(ReportInteraction, TableOfTheStrongestInteractions) {
  const std::string chromium = Chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the report page is not checked in a browser";
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {"--interaction", "--top-interaction", "12"}));
  const std::string dom = OpenedPage(chromium, fs::absolute(dir / "run.report.html"));
  const std::size_t at = dom.find("id=\"interaction-table\"");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(dom.find("title=\"sort by P_INTERACTION\"", at), std::string::npos);
  const TableFile top = ReadTable(dir / "run.top-interaction.tsv");
  ASSERT_EQ(top.rows.size(), 12u);
  EXPECT_EQ(TableRows(dom.substr(at)), top.rows);
}

// Null data: no association, no structure. The full test has 8 df, and its
// likelihood-ratio statistic runs above the chi-square when cells of the 9 x 2 table are
// small; with minor allele frequencies of at least 0.3 the rarest genotype of a SNP has
// at least 9% of 2,000 samples, the rarest cell of a pair about 0.8% of them (16
// samples, 8 of each group), and its lambda stays near 1 (from 0.05 it is about 1.15).
// The median of 2,000 SNPs' p-values varies by about 0.05 in lambda from one data set to
// the next, and that of the pairs about as much, since pairs that share a SNP move
// together: each data set is held to 1 +- 0.15 (3 of those), their mean over eight seeds
// to 1 +- 0.05.
TEST(ReportInflation, NearOneOnNullData) {
  double sumMarginal = 0, sumFull = 0;
  constexpr int kSeeds = 8;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScratchDir dir;
    testing_support::MakeDataSet(dir.path(), {"--samples", "2000", "--snps", "2000", "--seed", std::to_string(seed),
                                              "--maf-min", "0.3", "--format", "bed", "--prefix", "data"});
    ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {"--bfile", "data"}));
    const std::string log = ReadFile(dir / "run.log");
    const double marginal = LogLambdaMarginal(log), full = LogLambdaFull(log);
    EXPECT_NEAR(marginal, 1.0, 0.15);
    EXPECT_NEAR(full, 1.0, 0.15);
    sumMarginal += marginal;
    sumFull += full;
  }
  EXPECT_NEAR(sumMarginal / kSeeds, 1.0, 0.05);
  EXPECT_NEAR(sumFull / kSeeds, 1.0, 0.05);
}

// Two strata of 1,000 samples: one of 35% cases, one of 65%, each SNP with an allele
// frequency of its own in each (drawn from 0.3 to 0.4 apart). Allele frequency then goes
// with case status across the strata, as with ancestry, and both tests are inflated.
TEST(ReportInflation, AboveOneWithAStratumOfItsOwn) {
  ScratchDir dir;
  WriteTwoStrata(dir.path(),
                 {"--samples", "1000", "--snps", "2000", "--seed", "21", "--case-fraction", "0.35", "--maf-min", "0.3",
                  "--maf-max", "0.4"},
                 {"--samples", "1000", "--snps", "2000", "--seed", "22", "--case-fraction", "0.65", "--maf-min", "0.3",
                  "--maf-max", "0.4"});
  ASSERT_NO_FATAL_FAILURE(RunReport(dir.path(), {}));
  const std::string log = ReadFile(dir / "run.log");
  EXPECT_GT(LogLambdaMarginal(log), 1.2);
  EXPECT_GT(LogLambdaFull(log), 1.2);
  // The page warns of structure.
  EXPECT_NE(ReadFile(dir / "run.report.html").find("id=\"inflation-warning\""), std::string::npos);
}


// ---- The QQ tail at its true ranks ----------------------------------------------------

// Every pair's full-test natural log p, from the reference statistics and the degrees of
// the 9 x 2 table of the groups by joint genotype.
std::vector<double> BruteForceLogPFull(const std::vector<int>& phenotypes, const std::vector<testing_support::Column>& snps,
                                       std::set<std::pair<int, int>>* strongest, std::size_t strongestCount) {
  std::vector<std::pair<double, std::pair<int, int>>> all;
  for (std::size_t a = 0; a < snps.size(); ++a) {
    for (std::size_t b = a + 1; b < snps.size(); ++b) {
      testing_support::GenotypeTable table;
      for (std::size_t i = 0; i < phenotypes.size(); ++i) ++table.o[phenotypes[i] != 0 ? 0 : 1][snps[a][i]][snps[b][i]];
      bool groups[2] = {false, false};
      int cells = 0;
      for (int g = 0; g < 9; ++g) {
        const bool seen[2] = {table.o[0][g / 3][g % 3] > 0, table.o[1][g / 3][g % 3] > 0};
        groups[0] = groups[0] || seen[0], groups[1] = groups[1] || seen[1];
        cells += seen[0] || seen[1];
      }
      const int df = (groups[0] && groups[1] && cells > 1) ? cells - 1 : 0;
      const double full = static_cast<double>(testing_support::ReferencePairStatistics(table).full);
      const double logP = df == 0 ? 0.0 : pchisq(std::max(full, 0.0), df, 0, 1);
      all.push_back({logP, {static_cast<int>(a), static_cast<int>(b)}});
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<double> logP;
  for (std::size_t r = 0; r < all.size(); ++r) {
    logP.push_back(all[r].first);
    if (r < strongestCount) strongest->insert(all[r].second);
  }
  return logP;
}

// Rare alleles give pairs of few degrees of freedom whose p-value is small while their
// statistic stays below the recording thresholds (which ignore the degrees): the page's
// red points must be the first-ranked pairs by p-value, each at its true rank. Over a
// million pairs are tested, so that the QQ sample is not all of them and a rank cannot
// come from the sample alone.
TEST(ReportQqTail, PointsAreTheFirstRankedPairsAtTheirTrueRanks) {
  ScratchDir dir;
  testing_support::Rng rng(21);
  const std::vector<int> phenotypes = testing_support::ShuffledPhenotypes(200, 200, rng);
  std::vector<testing_support::Column> snps;
  constexpr int kSnps = 1500;
  for (int s = 0; s < kSnps; ++s) {
    const double q = s % 3 == 0 ? rng.Uniform(0.01, 0.04) : rng.Uniform(0.1, 0.5);
    const double shift = s % 10 == 0 ? 0.04 : 0.0;  // a few SNPs with an effect
    snps.push_back(testing_support::HweColumn(phenotypes, std::min(q + shift, 0.6), q, rng));
  }
  testing_support::WriteTable(dir.path(), phenotypes, snps, testing_support::Layout{{kSnps}});
  ASSERT_NO_FATAL_FAILURE(
      RunReport(dir.path(), {"--marginal-gate", "1e9", "--partial-threshold", "32", "--full-threshold", "32"}));

  std::set<std::pair<int, int>> strongest;
  const std::vector<double> logP = BruteForceLogPFull(phenotypes, snps, &strongest, 100);
  const TableFile pairs = ReadTable(dir / "run.pairs.tsv");
  std::set<std::pair<int, int>> recorded;
  for (const auto& row : pairs.rows) {
    recorded.insert({std::stoi(row[pairs.Column("IDX_A")]), std::stoi(row[pairs.Column("IDX_B")])});
  }
  std::size_t unrecorded = 0;
  for (const auto& pair : strongest) unrecorded += recorded.count(pair) == 0;
  ASSERT_GT(unrecorded, 5u) << "the data must have strong pairs that the statistic rule does not record";
  ASSERT_GT(recorded.size(), 20u);

  const std::string page = ReadFile(dir / "run.report.html");
  const std::regex point("<circle class=\"qq-tail\"[^>]* data-rank=\"([0-9]+)\" data-q=\"([^\"]+)\"");
  std::size_t points = 0;
  std::set<long> ranks;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), point); it != std::sregex_iterator(); ++it) {
    const long rank = std::stol((*it)[1]);
    const double shown = std::stod((*it)[2]);
    ASSERT_GE(rank, 1);
    ASSERT_LE(static_cast<std::size_t>(rank), logP.size());
    const double expected = -logP[static_cast<std::size_t>(rank - 1)] / std::log(10.0);
    EXPECT_NEAR(shown, expected, 1e-8 * std::max(1.0, expected)) << "rank " << rank;
    ranks.insert(rank);
    ++points;
  }
  ASSERT_GT(points, 20u);
  EXPECT_EQ(ranks.size(), points) << "a rank drawn twice";
  EXPECT_EQ(*ranks.begin(), 1);
}

}  // namespace
}  // namespace pairscreen
