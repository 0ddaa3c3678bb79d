// The report page writer: the inflation factor and p-value text against values from R
// and exact decimal arithmetic, the QQ ranks and genome coordinates against hand
// computation, and the page's content, edge cases, writing and size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <regex>

#include "report/page/genome_layout.h"
#include "report/page/inflation.h"
#include "report/page/page_text.h"
#include "report/page/qq_points.h"
#include "report/page/report_page.h"
#include "report_test_input.h"
#include "test_support.h"

namespace pairscreen {
namespace {

using report_test::AttributeOf;
using report_test::Count;

std::vector<double> Logs(const std::vector<double>& p) {
  std::vector<double> logs;
  for (const double value : p) logs.push_back(std::log(value));
  return logs;
}


TEST(InflationFactor, MatchesRForKnownMedians) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Expected: R, qchisq(median, 1, lower.tail = FALSE) / qchisq(0.5, 1).
  const struct {
    const char* name;
    std::vector<double> logP;
    double lambda;
  } cases[] = {
      {"median 0.5", Logs({0.1, 0.5, 0.9}), 1.0},
      {"median 0.05", Logs({0.7, 0.05, 0.01}), 8.4439465065307804},
      {"even count: mean of 0.2 and 0.4", Logs({0.4, 0.9, 0.2, 0.01}), 2.3611962381285307},
      {"median 0.9", Logs({0.9}), 0.034709847994036883},
      {"median 1e-10", Logs({1e-10, 1e-12, 0.5}), 91.928133777429352},
      // log.p = TRUE in R: a median far below the smallest double.
      {"median exp(-921)", {-921, -921, -2000, -921.0 + 1e-9}, 4031.4051863150821},
      {"NaN left out", {nan, std::log(0.05), nan}, 8.4439465065307804},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(InflationFactor(c.logP), c.lambda, 1e-9 * c.lambda) << c.name;
  }
  EXPECT_TRUE(std::isnan(InflationFactor({})));
  EXPECT_TRUE(std::isnan(InflationFactor({nan, nan})));
}

TEST(PValueText, FourSignificantDigitsFromLogP) {
  // Expected: printf "%.4g", and below 1e-308 the digits of exp(logP) in 50-digit
  // decimal arithmetic.
  const struct {
    double logP;
    const char* text;
  } cases[] = {
      {0.0, "1"},
      {std::log(0.05), "0.05"},
      {std::log(1.23456e-5), "1.235e-05"},
      {std::log(1e-300), "1e-300"},
      {-708.5, "2.006e-308"},
      {-947.51385357475954, "3.162e-412"},
      {-950.0, "2.632e-413"},
      {-2000.0, "2.577e-869"},
      {-1148.9899654040368, "1e-499"},  // 9.99996e-500 rounds up into the next decade
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPValueFromLog(c.logP), c.text) << c.logP;
}

TEST(QqPoints, RankIsTheLargerOfTailCountAndScaledSampleCount) {
  // 1000 tested pairs, 1 in 100 sampled. Hand-computed: C = max(T, S / f),
  // expected = -log10((C - 0.5) / 1000).
  const std::vector<QqPoint> points =
      QqPoints(Logs({1e-6, 1e-9}), Logs({0.9, 0.5, 0.2, 0.01}), 0.01, 1000);
  const struct {
    double observedP, rank;
    bool fromTail;
  } expected[] = {{0.9, 400, false}, {0.5, 300, false}, {0.2, 200, false},
                  {0.01, 100, false}, {1e-6, 2, true},  {1e-9, 1, true}};
  ASSERT_EQ(points.size(), std::size(expected));
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].observed, -std::log10(expected[i].observedP), 1e-12) << i;
    EXPECT_NEAR(points[i].expected, -std::log10((expected[i].rank - 0.5) / 1000), 1e-12) << i;
    EXPECT_EQ(points[i].fromTail, expected[i].fromTail) << i;
  }
  // Where the recorded pairs outnumber the scaled sample, their count is the rank.
  const std::vector<QqPoint> crowded = QqPoints(Logs({0.001, 0.002, 0.003, 0.005}), Logs({0.01}), 0.5, 100);
  ASSERT_EQ(crowded.size(), 5u);
  EXPECT_NEAR(crowded[0].expected, -std::log10(3.5 / 100), 1e-12);
  // With the whole set sampled the ranks are the plain ones, (i - 0.5) / n.
  const std::vector<QqPoint> whole = QqPoints({}, Logs({0.8, 0.1, 0.4, 0.6}), 1, 4);
  ASSERT_EQ(whole.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(whole[i].expected, -std::log10((4 - i - 0.5) / 4), 1e-12);
  EXPECT_TRUE(QqPoints(Logs({0.1}), {}, 0.1, 0).empty());
}

// The tail holds the first-ranked pairs: each at its place (ties too), and a sampled pair
// within the tail's range is not drawn a second time.
TEST(QqPoints, TailPointsTakeTheirPlaceAndSampledPairsInTheTailAreNotRepeated) {
  const std::vector<QqPoint> points = QqPoints(Logs({1e-5, 1e-5, 1e-7}), Logs({1e-7, 1e-5, 0.3}), 0.5, 100);
  ASSERT_EQ(points.size(), 5u);  // 1e-7 sampled is in the tail; 1e-5 sampled ties its largest
  const struct {
    double observedP;
    std::int64_t rank;
    bool fromTail;
  } expected[] = {{0.3, 6, false}, {1e-5, 4, false}, {1e-5, 3, true}, {1e-5, 2, true}, {1e-7, 1, true}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(points[i].observed, -std::log10(expected[i].observedP), 1e-12);
    EXPECT_EQ(points[i].rank, expected[i].rank);
    EXPECT_EQ(points[i].fromTail, expected[i].fromTail);
    EXPECT_NEAR(points[i].expected, -std::log10((static_cast<double>(expected[i].rank) - 0.5) / 100), 1e-12);
  }
}

TEST(GenomeLayout, CumulativePositionsOrIndexes) {
  // Chromosome 1 spans 100..300 (200 bp), chromosome 2 spans 50..150 (100 bp); the gap
  // is 1% of 300 bp, 3 bp, so chromosome 2 starts at 203.
  const std::vector<ReportSnp> placed = {
      {"1", "a", 300, 0, 0, "A", "G"}, {"2", "b", 150, 0, 0, "A", "G"}, {"1", "c", 100, 0, 0, "A", "G"}, {"2", "d", 50, 0, 0, "A", "G"}};
  const GenomeLayout byPosition = LayOutGenome(placed);
  EXPECT_TRUE(byPosition.byPosition);
  EXPECT_EQ(byPosition.coordinate, (std::vector<double>{200, 303, 0, 203}));
  EXPECT_EQ(byPosition.chromosome, (std::vector<int>{0, 1, 0, 1}));
  ASSERT_EQ(byPosition.spans.size(), 2u);
  EXPECT_EQ(byPosition.spans[1].name, "2");
  EXPECT_EQ(byPosition.axisMax, 303);

  std::vector<ReportSnp> unplaced = placed;
  unplaced[2].pos = -1;
  const GenomeLayout byIndex = LayOutGenome(unplaced);
  EXPECT_FALSE(byIndex.byPosition);
  EXPECT_EQ(byIndex.coordinate, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(byIndex.spans.size(), 4u);  // four runs of one chromosome each

  // Two contigs of a VCF each spanning 0 to 2^63 - 1: the genome's length is beyond a
  // 64-bit integer, and the gap is still 1% of it.
  const std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  const GenomeLayout wide = LayOutGenome(
      {{"1", "a", 0, 0, 0, "A", "G"}, {"1", "b", kFar, 0, 0, "A", "G"}, {"2", "c", 0, 0, 0, "A", "G"}, {"2", "d", kFar, 0, 0, "A", "G"}});
  const double span = static_cast<double>(kFar);
  ASSERT_EQ(wide.spans.size(), 2u);
  EXPECT_NEAR(wide.spans[1].start - wide.spans[0].end, 0.02 * span, 1e-12 * span);
  EXPECT_NEAR(wide.axisMax, 2.02 * span, 1e-12 * span);
}


TEST(ReportPage, TinyRunShowsItsPairsAndLambdas) {
  const std::string page = RenderReportPage(report_test::TinyInput());
  EXPECT_EQ(Count(page, "class=\"pair-row\""), 5u);
  EXPECT_EQ(Count(page, "class=\"pair-point\""), 5u);
  EXPECT_EQ(AttributeOf(page, "interaction-map", "data-points"), "5");
  EXPECT_NEAR(std::stod(AttributeOf(page, "lambda-full", "data-lambda")), 8.4439465065307804, 1e-9);
  EXPECT_NEAR(std::stod(AttributeOf(page, "lambda-marginal", "data-lambda")), 1.0, 1e-9);
  EXPECT_NE(page.find("id=\"inflation-warning\""), std::string::npos);
  // The table's header, and the strongest pair first with its tiny p-value and its
  // missing partial p-value.
  EXPECT_NE(page.find("<th data-col=\"0\" title=\"sort by #CHR_A\">#CHR_A</th>"), std::string::npos);
  const std::size_t firstRow = page.find("class=\"pair-row\"");
  const std::string row = page.substr(firstRow, page.find("</tr>", firstRow) - firstRow);
  EXPECT_NE(row.find("<td>rs1001</td>"), std::string::npos) << row;
  EXPECT_NE(row.find(">130.000000</td>"), std::string::npos) << row;
  EXPECT_NE(row.find(">3.162e-412</td>"), std::string::npos) << row;
  EXPECT_NE(row.find(">nan</td>"), std::string::npos) << row;
  // Nothing is fetched from outside the page.
  for (const char* outside : {"http:", "https:", "<link", "src=", "@import", "url(h", "url(/", "url(."}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

// The page shows what the run did: the pair-level Bonferroni line and its count (0 too),
// the follow-up's adjusted values when it ran and no advice to run it then, advice that
// names a PLINK fileset for the text format, and the --top list as the table when asked.
TEST(ReportPage, ShowsBonferroniAdjustmentAndWhichList) {
  const auto textOf = [](const std::string& page, const std::string& id) {
    const std::size_t at = page.find("id=\"" + id + "\">");
    if (at == std::string::npos) return std::string("(absent)");
    const std::size_t start = page.find('>', at) + 1;
    return page.substr(start, page.find('<', start) - start);
  };
  const ReportInput tiny = report_test::TinyInput();  // 66 pairs tested: p < 0.05 / 66

  ReportInput ranked = tiny;
  ranked.namedSamples = true;
  ranked.ranked = {report_test::Pair(1, 9, 130.0, std::log(1e-9)), report_test::Pair(0, 5, 75.0, std::log(7e-4)),
                   report_test::Pair(2, 3, 61.0, std::log(8e-4)), report_test::Pair(3, 4, 20.0, std::log(0.01))};
  ReportInput none = ranked;
  for (ReportPair& pair : none.ranked) pair.logPFull = std::log(0.2);
  ReportInput text = tiny;  // no .bed among the files
  ReportInput adjusted = ranked;
  adjusted.followedUp = true;
  adjusted.covariates = {"age", "pc1"};
  adjusted.recorded[1].adjusted = true;
  adjusted.recorded[1].logPAdjFull = std::log(2.5e-7);
  adjusted.recorded[1].logPAdjA = adjusted.recorded[1].logPAdjB = adjusted.recorded[1].logPInt = std::log(0.5);
  adjusted.followedUpPairs = 7;
  adjusted.followedUpBelowBonferroni = 5;
  adjusted.adjustedBelowBonferroni = 2;
  ReportInput top = adjusted;
  top.topRequested = 3;
  top.ranked[0] = adjusted.recorded[1];  // followed up, and first-ranked

  const struct {
    const char* name;
    ReportInput input;
    std::string bonferroniCount;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"ranked", ranked, "2", {"Bonferroni 0.05 over the tested pairs", "--covar</code>, on the pairs"},
       {"PLINK fileset", "P_ADJ_FULL", "adjusted-bonferroni"}},
      {"none below", none, "0", {"Bonferroni 0.05 over the tested pairs"}, {}},
      {"text format", text, "5", {"takes a PLINK fileset or a VCF", "--bfile PREFIX --covar FILE"}, {"P_ADJ_FULL"}},
      {"adjusted", adjusted, "2",
       {"<th data-col=\"27\" title=\"sort by P_ADJ_FULL\">", ">2.5e-07</td>", "follow-up (<code>--covar</code>) was run",
        "covariates age, pc1", "id=\"top-pairs-list\">All 5 recorded pairs"},
       {"Adjust for it"}},
      {"top list", top, "2", {"All 3 pairs of the <code>--top 3</code> list", ">2.5e-07</td>"}, {"id=\"top-pairs-list\">All 5 recorded pairs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = RenderReportPage(c.input);
    EXPECT_EQ(textOf(page, "bonferroni-pairs"), c.bonferroniCount);
    for (const std::string& text : c.present) EXPECT_NE(page.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(page.find(text), std::string::npos) << text;
  }
  const std::string adjustedPage = RenderReportPage(adjusted);
  EXPECT_EQ(textOf(adjustedPage, "adjusted-bonferroni"), "2 of 5");
  // The recorded pairs' table has no follow-up value for pairs it did not follow up.
  EXPECT_EQ(Count(adjustedPage, "<td class=\"num\" data-v=\"NaN\">.</td>"), 16u);
  // The --top table's rows are the list's, in its order.
  const std::string topPage = RenderReportPage(top);
  EXPECT_EQ(Count(topPage, "class=\"pair-row\""), 3u);
  const std::size_t firstRow = topPage.find("class=\"pair-row\"");
  EXPECT_NE(topPage.substr(firstRow, topPage.find("</tr>", firstRow) - firstRow).find("<td>rs1009</td>"),
            std::string::npos);
}

TEST(ReportPage, EdgeRunsRenderWithTheirNotes) {
  const std::string edge = RenderReportPage(report_test::EdgeInput());
  EXPECT_NE(edge.find("No pairs were recorded"), std::string::npos);
  EXPECT_NE(edge.find("SNP index"), std::string::npos);
  EXPECT_NE(edge.find("6 without a p-value not drawn"), std::string::npos);
  EXPECT_EQ(AttributeOf(edge, "manhattan", "data-points"), "34");

  ReportInput empty = report_test::RunDescription();
  const std::string nothing = RenderReportPage(empty);
  EXPECT_NE(nothing.find("No SNPs in the data set"), std::string::npos);
  EXPECT_NE(nothing.find("No pairs were tested"), std::string::npos);
  EXPECT_NE(nothing.find("not available"), std::string::npos);

  ReportInput oneChromosome = report_test::TinyInput();
  for (ReportSnp& snp : oneChromosome.snps) snp.chr = "7";
  const std::string single = RenderReportPage(oneChromosome);
  EXPECT_NE(single.find("position on chromosome 7 (kb)"), std::string::npos);
}

TEST(ReportPage, PairNamingAMissingSnpIsRefused) {
  ReportInput input = report_test::TinyInput();
  input.recorded[2].idxB = 12;
  try {
    RenderReportPage(input);
    FAIL() << "no error";
  } catch (const ReportPageError& error) {
    EXPECT_STREQ(error.what(), "report page: recorded pair 2 names SNP 12, but the data set has 12 SNPs");
  }
}

TEST(ReportPage, WritesThroughATemporaryFile) {
  testing_support::ScratchDir dir;
  const std::string path = (dir / "study.report.html").string();
  WriteReportPage(report_test::TinyInput(), path);
  EXPECT_EQ(testing_support::ReadFile(path), RenderReportPage(report_test::TinyInput()));
  EXPECT_FALSE(dir.Exists("study.report.html.tmp"));

  const std::string missing = (dir / "no-such-dir" / "study.report.html").string();
  try {
    WriteReportPage(report_test::TinyInput(), missing);
    FAIL() << "no error";
  } catch (const ReportPageError& error) {
    EXPECT_EQ(std::string(error.what()),
              missing + ".tmp: cannot create the report page: No such file or directory");
  }
}

TEST(ReportPage, LargeRunStaysUnderFiveMegabytes) {
  const ReportInput input = report_test::LargeInput(20000, 10000, 1000000);
  const std::string page = RenderReportPage(input);
  EXPECT_LT(page.size(), 5u * 1000 * 1000);
  EXPECT_EQ(Count(page, "class=\"pair-point\""), 5000u);
  EXPECT_EQ(Count(page, "class=\"pair-row\""), 100u);
  EXPECT_NE(page.find("The 5,000 strongest of 10,000 recorded pairs"), std::string::npos);
  EXPECT_NEAR(std::stod(AttributeOf(page, "lambda-full", "data-lambda")), 1.2543551869031198, 1e-9);
  EXPECT_NEAR(std::stod(AttributeOf(page, "lambda-marginal", "data-lambda")), 1.0, 1e-9);
  // Every SNP above -log10 p = 1 is drawn; only the crowded bulk is thinned.
  std::size_t tail = 0;
  for (const ReportSnp& snp : input.snps) tail += -snp.logP / std::log(10.0) >= 1;
  EXPECT_GE(std::stoul(AttributeOf(page, "manhattan", "data-points")), tail);
  EXPECT_LT(std::stoul(AttributeOf(page, "manhattan", "data-points")), input.snps.size());
}

}  // namespace
}  // namespace pairscreen
