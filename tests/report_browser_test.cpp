// Opens report pages in headless Chromium, as a reader would, and checks what the page
// shows after its scripts ran: no script error, the points and rows drawn, the lambdas,
// a sort requested by the address; and saves a screenshot of each page in
// report_browser/ under the test's working directory. Skipped without chromium on PATH.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "report/page/report_page.h"
#include "report_test_input.h"
#include "headless_chromium.h"
#include "test_support.h"

namespace pairscreen {
namespace {

using report_test::AttributeOf;
using report_test::Count;

using testing_support::BodyAttribute;
using testing_support::Chromium;
using testing_support::ConsoleLines;
using testing_support::RunChromium;

// The last cell of every table row, in the order shown (the P_FULL column).
std::vector<std::string> LastCells(const std::string& dom) {
  std::vector<std::string> cells;
  const std::regex row("<tr class=\"pair-row\">(.*?)</tr>");
  const std::regex last(">([^<>]*)</td>$");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string cellsText = (*it)[1].str();
    std::smatch match;
    if (std::regex_search(cellsText, match, last)) cells.push_back(match[1].str());
  }
  return cells;
}

struct PageCase {
  std::string name;
  ReportInput input;
  std::size_t mapPoints, tableRows;
  double lambdaFull, lambdaMarginal;  // from R; NaN: none
  std::string firstPAfterDescendingSort;  // largest P_FULL of the table
};

class ReportBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = Chromium();
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not on PATH: the report page is not checked in a browser";
    std::filesystem::create_directories(outputDir_);
  }

  void CheckPage(const PageCase& page) {
    SCOPED_TRACE(page.name);
    const std::filesystem::path file = std::filesystem::absolute(outputDir_ / (page.name + ".report.html"));
    WriteReportPage(page.input, file.string());
    // Column 24 is P_FULL; "-" asks for descending order.
    const std::string address = "file://" + file.string() + "#sort=-24";

    const testing_support::RunResult dump =
        RunChromium(chromium_, {"--enable-logging=stderr", "--v=0", "--dump-dom", address});
    ASSERT_EQ(dump.exitStatus, 0) << dump.err;
    const std::string& dom = dump.out;
    EXPECT_EQ(BodyAttribute(dom, "data-ready"), "1") << "the page's script did not finish";
    EXPECT_EQ(BodyAttribute(dom, "data-js-errors"), "0") << BodyAttribute(dom, "data-js-error-text");
    EXPECT_EQ(ConsoleLines(dump.err), "");
    EXPECT_EQ(Count(dom, "class=\"pair-point\""), page.mapPoints);
    EXPECT_EQ(AttributeOf(dom, "interaction-map", "data-points"), std::to_string(page.mapPoints));
    EXPECT_EQ(Count(dom, "class=\"pair-row\""), page.tableRows);
    CheckLambda(dom, "lambda-full", page.lambdaFull);
    CheckLambda(dom, "lambda-marginal", page.lambdaMarginal);
    if (page.tableRows > 0) {
      EXPECT_EQ(AttributeOf(dom, "top-table", "data-sorted"), "-24");
      const std::vector<std::string> shown = LastCells(dom);
      ASSERT_EQ(shown.size(), page.tableRows);
      EXPECT_EQ(shown.front(), page.firstPAfterDescendingSort);
    }

    const std::filesystem::path png = outputDir_ / (page.name + ".png");
    std::filesystem::remove(png);
    const testing_support::RunResult shot =
        RunChromium(chromium_, {"--hide-scrollbars", "--window-size=1400,2400", "--screenshot=" + png.string(),
                                "file://" + file.string()});
    ASSERT_EQ(shot.exitStatus, 0) << shot.err;
    const std::string image = testing_support::ReadFile(png);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }

  static void CheckLambda(const std::string& dom, const std::string& id, double expected) {
    const std::string value = AttributeOf(dom, id, "data-lambda");
    if (std::isnan(expected)) {
      EXPECT_EQ(value, "nan") << id;
      return;
    }
    EXPECT_NEAR(std::stod(value), expected, 1e-9 * expected) << id;
    // The figure shown to the reader, three decimals.
    char shown[64];
    std::snprintf(shown, sizeof shown, "<b>%.3f</b>", expected);
    const std::size_t at = dom.find("id=\"" + id + "\"");
    EXPECT_NE(dom.find(shown, at), std::string::npos) << id << ": " << shown;
  }

  std::string chromium_;
  std::filesystem::path outputDir_ = std::filesystem::current_path() / "report_browser";
};

TEST_F(ReportBrowser, TinyRun) {
  // Lambdas from R: median p 0.05 and 0.5. The table's weakest pair has p = 4e-10.
  CheckPage({"tiny", report_test::TinyInput(), 5, 5, 8.4439465065307804, 1.0, "4e-10"});
}

TEST_F(ReportBrowser, LargeGeneratedRun) {
  ReportInput input = report_test::LargeInput(20000, 10000, 200000);
  // The 100th smallest full-test p-value, the first row once sorted by P_FULL descending.
  std::vector<double> logP;
  for (const ReportPair& pair : input.recorded) logP.push_back(pair.logPFull);
  std::nth_element(logP.begin(), logP.begin() + 99, logP.end());
  char weakest[32];
  std::snprintf(weakest, sizeof weakest, "%.4g", std::exp(logP[99]));
  // Lambdas from R: median p 0.45 (sample) and 0.5 (SNPs).
  CheckPage({"large", std::move(input), 5000, 100, 1.2543551869031198, 1.0, weakest});
}

TEST_F(ReportBrowser, RunWithoutPairsOrPositions) {
  // Sample p-values 0.2 and 0.7 (one NaN left out): median 0.45. SNPs: (i + 0.5) / 40
  // for the 34 of i = 0..39 without i % 7 == 3, whose median is 0.5 (R: median()).
  CheckPage({"edge", report_test::EdgeInput(), 0, 0, 1.2543551869031198, 1.0, ""});
}

// With --interaction: the interaction test's QQ plot drawn by the page in the browser, its
// points the ones written, and its lambda beside the full test's, each of its own sample
// (median p 0.5 against the full test's 0.45; lambdas from R).
TEST_F(ReportBrowser, InteractionQqPlotBesideTheFullTests) {
  ReportInput input = report_test::LargeInput(2000, 300, 20000);
  std::mt19937_64 random(22);
  input.interaction = true;
  input.sampledLogPInteraction = report_test::LogPWithMedian(20000, 0.5, random);
  for (std::int32_t r = 0; r < 40; ++r) {
    ReportPair pair = report_test::Pair(r, r + 1, 30.0, std::log(1e-6));
    pair.interaction = 60.0 - r;
    pair.dfInteraction = 4;
    pair.logPInteraction = std::log(1e-12) + 0.3 * r;
    input.rankedInteraction.push_back(pair);
  }
  const std::filesystem::path file = std::filesystem::absolute(outputDir_ / "interaction.report.html");
  WriteReportPage(input, file.string());
  const testing_support::RunResult dump =
      RunChromium(chromium_, {"--enable-logging=stderr", "--v=0", "--dump-dom", "file://" + file.string()});
  ASSERT_EQ(dump.exitStatus, 0) << dump.err;
  const std::string& dom = dump.out;
  EXPECT_EQ(BodyAttribute(dom, "data-ready"), "1") << "the page's script did not finish";
  EXPECT_EQ(BodyAttribute(dom, "data-js-errors"), "0") << BodyAttribute(dom, "data-js-error-text");
  EXPECT_EQ(ConsoleLines(dump.err), "");
  CheckLambda(dom, "lambda-full", 1.2543551869031198);
  CheckLambda(dom, "lambda-interaction", 1.0);
  const std::size_t from = dom.find("id=\"qq-interaction\"");
  ASSERT_NE(from, std::string::npos);
  const std::string plot = dom.substr(from, dom.find("</svg>", from) - from);
  EXPECT_EQ(AttributeOf(dom, "qq-interaction", "data-points"),
            std::to_string(Count(plot, "class=\"qq-tail\"") + Count(plot, "class=\"qq-sample\"") - 2));
  EXPECT_GT(Count(plot, "class=\"qq-tail\""), 20u);
}

}  // namespace
}  // namespace pairscreen
