// The QQ plots over the tested pairs (of the full test, and with --interaction of the
// interaction test) and the genomic inflation factors.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/page/inflation.h"
#include "report/page/page_text.h"
#include "report/page/plot_sections.h"
#include "report/page/qq_points.h"
#include "report/page/svg_plot.h"

namespace pairscreen {
namespace {

constexpr double kWidth = 560, kHeight = 500;
constexpr double kInflationWarning = 1.1;

// Keeps a point only when it lies at least a pixel from the last one kept of its kind:
// the points run along a curve, so this draws every visible step of it.
struct CurveThinner {
  double lastX = -1e9, lastY = -1e9;
  bool Keep(double x, double y) {
    if (std::abs(x - lastX) < 1 && std::abs(y - lastY) < 1) return false;
    lastX = x;
    lastY = y;
    return true;
  }
};

std::size_t AppendQqPoints(std::string& svg, const std::vector<QqPoint>& points, const LinearScale& x,
                           const LinearScale& y) {
  CurveThinner tail, sample;
  std::size_t drawn = 0;
  for (const QqPoint& point : points) {
    const double px = x(point.expected), py = y(point.observed);
    if (!(point.fromTail ? tail : sample).Keep(px, py)) continue;
    ++drawn;
    svg += std::string("<circle class=\"") + (point.fromTail ? "qq-tail" : "qq-sample") + "\" cx=\"" + Px(px) +
           "\" cy=\"" + Px(py) + "\" r=\"2.2\"";
    // A tail point's rank and -log10 p, so that a reader (or a test) can check both.
    if (point.fromTail) svg += " data-rank=\"" + std::to_string(point.rank) + "\" data-q=\"" + FormatGeneral(point.observed, 10) + "\"";
    svg += "/>";
  }
  return drawn;
}

void AppendNullLine(std::string& svg, const LinearScale& x, const LinearScale& y, double until) {
  svg += "<line class=\"null-line\" x1=\"" + Px(x(0)) + "\" y1=\"" + Px(y(0)) + "\" x2=\"" + Px(x(until)) +
         "\" y2=\"" + Px(y(until)) + "\"/>";
}

// Legend entries only for the kinds of points the plot has.
void AppendLegend(std::string& svg, const PlotArea& area, const std::vector<QqPoint>& points,
                  double sampleFraction) {
  bool hasTail = false, hasSample = false;
  for (const QqPoint& point : points) (point.fromTail ? hasTail : hasSample) = true;
  const double left = area.left + 12, top = area.top + 14;
  std::string sampled = "sampled tested pairs";
  if (sampleFraction > 0 && sampleFraction < 1) {
    sampled += " (1 in " + FormatCount(std::llround(1 / sampleFraction)) + ")";
  }
  const struct {
    bool shown;
    const char* marker;
    std::string text;
  } entries[] = {{hasTail, "qq-tail", "first-ranked pairs (smallest p of all tested)"}, {hasSample, "qq-sample", sampled}};
  double row = top;
  for (const auto& entry : entries) {
    if (!entry.shown) continue;
    svg += std::string("<circle class=\"") + entry.marker + "\" cx=\"" + Px(left) + "\" cy=\"" + Px(row) +
           "\" r=\"3.5\"/><text class=\"legend\" x=\"" + Px(left + 10) + "\" y=\"" + Px(row) +
           "\" dy=\"0.35em\">" + EscapeHtml(entry.text) + "</text>";
    row += 18;
  }
  svg += "<line class=\"null-line\" x1=\"" + Px(left - 6) + "\" x2=\"" + Px(left + 6) + "\" y1=\"" + Px(row) +
         "\" y2=\"" + Px(row) + "\"/><text class=\"legend\" x=\"" + Px(left + 10) + "\" y=\"" + Px(row) +
         "\" dy=\"0.35em\">expected under no association</text>";

}

// One test's QQ plot: the first-ranked pairs by its p-value (the tail, at their true
// ranks) and its p-values of the sampled pairs (the bulk).
struct QqTest {
  const char* svgId;
  const char* name;  // "full test"
  std::vector<double> tailLogP;
  const std::vector<double>& sampledLogP;
};

QqTest FullTest(const ReportInput& input) {
  QqTest test{"qq", "full test", {}, input.sampledLogPFull};
  for (const ReportPair& pair : input.ranked) test.tailLogP.push_back(pair.logPFull);
  return test;
}

QqTest InteractionTest(const ReportInput& input) {
  QqTest test{"qq-interaction", "interaction test", {}, input.sampledLogPInteraction};
  for (const ReportPair& pair : input.rankedInteraction) test.tailLogP.push_back(pair.logPInteraction);
  return test;
}

std::string QqSvg(const ReportInput& input, const QqTest& test) {
  const std::vector<QqPoint> points = QqPoints(test.tailLogP, test.sampledLogP, input.sampleFraction, input.pairsTested);

  const PlotArea area{64, 20, kWidth - 64 - 20, kHeight - 20 - 56};
  const double bonferroni = -PairBonferroniLogP(input.pairsTested) / std::log(10.0);
  double maxExpected = 1, maxObserved = bonferroni;
  for (const QqPoint& point : points) {
    maxExpected = std::max(maxExpected, point.expected);
    maxObserved = std::max(maxObserved, point.observed);
  }
  const double xTop = maxExpected * 1.05, yTop = std::max(maxObserved, maxExpected) * 1.05;
  const LinearScale x{0, xTop, area.left, area.right()};
  const LinearScale y{0, yTop, area.bottom(), area.top};

  std::string svg;
  AppendLeftAxis(svg, area, y, NiceTicks(0, yTop, 6), std::string("observed -log10 p (") + test.name + ")");
  AppendBottomAxis(svg, area, x, NiceTicks(0, xTop, 6), "expected -log10 p");
  std::size_t drawn = 0;
  if (points.empty()) {
    AppendEmptyNote(svg, area, input.pairsTested > 0 ? "No pair has a p-value" : "No pairs were tested");
  } else {
    AppendNullLine(svg, x, y, std::min(xTop, yTop));
    AppendThresholdLine(svg, area, y, bonferroni, "Bonferroni 0.05 over the tested pairs");
    drawn = AppendQqPoints(svg, points, x, y);
    AppendLegend(svg, area, points, input.sampleFraction);
  }
  return std::string("<svg class=\"plot\" id=\"") + test.svgId + "\" viewBox=\"0 0 " + Px(kWidth) + " " + Px(kHeight) +
         "\" data-points=\"" + std::to_string(drawn) + "\" role=\"img\" aria-label=\"QQ plot of the " + test.name +
         "\">" + svg + "</svg>";
}

std::string LambdaLine(const char* id, const std::string& what, double lambda, const std::string& basis) {
  char exact[40];
  std::snprintf(exact, sizeof exact, "%.17g", lambda);
  const std::string shown = std::isnan(lambda) ? "not available" : FormatFixed(lambda, 3);
  return std::string("<p class=\"lambda\" id=\"") + id + "\" data-lambda=\"" + exact + "\">&lambda; " +
         EscapeHtml(what) + " = <b>" + shown + "</b> <span class=\"basis\">(" + EscapeHtml(basis) + ")</span></p>";
}

std::string LambdaCaption() {
  return "<p class=\"caption\">&lambda; = qchisq(median p, 1 df, upper tail) / 0.4549 (the 1-df "
         "chi-square median); about 1 when the p-values follow the null.</p>";
}

std::string CountOfNumbers(const std::vector<double>& values) {
  return FormatCount(std::count_if(values.begin(), values.end(), [](double v) { return !std::isnan(v); }));
}

// Structure (strata that differ in case ratio and allele frequencies) inflates both
// tests. The full test alone is inflated by small cells: its 8-df likelihood-ratio
// statistic runs above the chi-square wherever cells of the two SNPs' 9 x 2 genotype
// table hold a few samples, as they do with rare alleles or few samples. The warning
// says which of the two the reader more likely sees.
//
// The marginal lambda of m SNPs varies by chance alone: the median of m uniform p-values
// has a standard deviation of about 0.5 / sqrt(m), and lambda moves by 4.666 per unit of
// median p near 0.5 (1 / (0.45494 * the 1-df chi-square density at 0.45494)), so by
// about 2.333 / sqrt(m): 0.13 for 300 SNPs. It is called inflated only when it lies
// above 1.1 and more than two of those above 1.
double MarginalLambdaChanceSd(std::size_t snps) {
  return snps == 0 ? 0.0 : 2.333 / std::sqrt(static_cast<double>(snps));
}

// What the reader can do about inflation: the follow-up when it was not run (and for the
// text format, whose samples have no IDs to match covariates by, how to get to it), or
// where its results are.
std::string AdjustmentAdvice(const ReportInput& input, const char* onWhat) {
  if (input.followedUp) {
    return std::string("The covariate follow-up (<code>--covar</code>) was run: the adjusted p-values are in the "
                       "top pairs table below.");
  }
  if (!input.namedSamples) {
    return std::string("Adjust for it with the covariate follow-up, ") + onWhat +
           ", which matches covariates to samples by their IDs and so takes a PLINK fileset or a VCF: write the "
           "data as a <code>.bed</code>/<code>.bim</code>/<code>.fam</code> fileset and run "
           "<code>pairscreen-mt --bfile PREFIX --covar FILE</code>.";
  }
  return std::string("Adjust for it with the covariate follow-up <code>--covar</code>, ") + onWhat + ".";
}

std::string InflationWarning(const ReportInput& input, double full, double marginal, std::size_t marginalCount) {
  std::string text;
  if (marginal > kInflationWarning && marginal - 1 > 2 * MarginalLambdaChanceSd(marginalCount)) {
    text = "&lambda; of the marginal test above 1.1 is a sign of population structure, relatedness or "
           "batch effects (cases and controls that differ in ancestry or genotyping). " +
           AdjustmentAdvice(input, "e.g. on principal components");
  } else if (full > kInflationWarning) {
    text = "&lambda; of the full test is above 1.1 while the marginal test's is not. The full test's "
           "8-df statistic runs above its chi-square distribution when some of the 18 cells of a pair's "
           "genotype table hold few samples (rare alleles, a small study), so this is more likely small "
           "cells than structure: its p-values are somewhat too small, and its pairs are worth checking. " +
           AdjustmentAdvice(input, "on the pairs it follows up");
  } else {
    return "";
  }
  return "<p class=\"warning\" id=\"inflation-warning\">" + text + "</p>";
}

std::string InflationNotes(const ReportInput& input) {
  std::vector<double> marginal;
  marginal.reserve(input.snps.size());
  for (const ReportSnp& snp : input.snps) marginal.push_back(snp.logP);
  const double full = InflationFactor(input.sampledLogPFull);
  const double marginalLambda = InflationFactor(marginal);
  const auto marginalCount = static_cast<std::size_t>(
      std::count_if(marginal.begin(), marginal.end(), [](double v) { return !std::isnan(v); }));
  std::string marginalBasis = "median of " + CountOfNumbers(marginal) + " SNPs";
  if (marginalCount > 0) {
    marginalBasis += ", give or take " + FormatGeneral(MarginalLambdaChanceSd(marginalCount), 2) + " by chance";
  }
  std::string notes =
      LambdaLine("lambda-full", "full test", full,
                 "median of " + CountOfNumbers(input.sampledLogPFull) + " sampled pairs") +
      LambdaLine("lambda-marginal", "marginal test", marginalLambda, marginalBasis);
  notes += InflationWarning(input, full, marginalLambda, marginalCount);
  return "<div class=\"lambdas\">" + notes + LambdaCaption() + "</div>";
}

// The interaction test's 4-df statistic runs above its chi-square in sparse tables as the
// full test's does, so its lambda is shown for the reader to weigh, without a warning.
std::string InteractionInflationNotes(const ReportInput& input) {
  return "<div class=\"lambdas\">" +
         LambdaLine("lambda-interaction", "interaction test", InflationFactor(input.sampledLogPInteraction),
                    "median of " + CountOfNumbers(input.sampledLogPInteraction) + " sampled pairs") +
         LambdaCaption() + "</div>";
}

}  // namespace

std::string QqSection(const ReportInput& input) {
  return "<section id=\"full-test\"><h2>Full test: QQ plot</h2>" + QqSvg(input, FullTest(input)) +
         InflationNotes(input) + "</section>";
}

std::string InteractionQqSection(const ReportInput& input) {
  if (!input.interaction) return "";
  return "<section id=\"interaction-test\"><h2>Interaction test: QQ plot</h2>" +
         QqSvg(input, InteractionTest(input)) + InteractionInflationNotes(input) + "</section>";
}

}  // namespace pairscreen
