// The marginal test along the genome. Points below -log10 p = 1 (90% of them under the
// null) crowd into a band; there one point per small pixel cell is drawn, which looks
// the same and keeps the page small. Every point above that is drawn; with very many
// SNPs the band is taken higher, so that at most about 5,000 points lie above it.

#include <algorithm>
#include <cmath>
#include <functional>

#include "report/page/page_text.h"
#include "report/page/plot_sections.h"
#include "report/page/point_thinning.h"
#include "report/page/svg_plot.h"

namespace pairscreen {
namespace {

constexpr double kWidth = 1240, kHeight = 360;
constexpr double kThinBelowAtLeast = 1.0;  // -log10 p under which crowded points are thinned
// Limits the points above a raised thinning line, not the points drawn: those that survive
// thinning below it come on top.
constexpr std::size_t kTailPoints = 5000;
constexpr double kThinCellPixels = 3;  // smaller than a point's diameter
constexpr double kPointRadius = 2.4;

double BonferroniLine(std::size_t snps) {
  // For a million SNPs this is -log10(5e-8), about 7.3. An empty data set would divide by zero and
  // gets 0.
  return snps == 0 ? 0 : -std::log10(0.05 / static_cast<double>(snps));
}

double ThinningLine(const std::vector<ReportSnp>& snps) {
  std::vector<double> heights;
  for (const ReportSnp& snp : snps) {
    if (std::isfinite(snp.logP)) heights.push_back(MinusLog10P(snp.logP));
  }
  if (heights.size() <= kTailPoints) return kThinBelowAtLeast;
  // Puts the 5,001st largest height at index kTailPoints without sorting the rest, so at most
  // 5,000 heights are strictly greater. Heights equal to the line are not thinned, and the line is
  // never taken below 1.
  std::nth_element(heights.begin(), heights.begin() + kTailPoints, heights.end(), std::greater<>());
  return std::max(kThinBelowAtLeast, heights[kTailPoints]);
}

// Shared by the steps of the section: thinBelow has to be set before AppendPoints runs, and the
// counts are final only after it, when the caption and the data-points attribute read them.
struct ManhattanCounts {
  double thinBelow = kThinBelowAtLeast;
  std::size_t drawn = 0;
  std::size_t thinned = 0;
  std::size_t missing = 0;  // no finite p-value
};

std::string PointTooltip(const ReportSnp& snp, std::size_t index) {
  return SnpName(snp, index) + "\n" + SnpLocation(snp, index) + "\nmarginal " + FormatStatistic(snp.statistic) +
         ", p = " + FormatPValueFromLog(snp.logP);
}

void AppendPoints(std::string& svg, const ReportInput& input, const GenomeLayout& layout,
                  const LinearScale& x, const LinearScale& y, ManhattanCounts& counts) {
  // One set of cells serves all chromosomes, so a crowded point can be dropped for a neighbour of
  // the other colour.
  PixelCells cells(kThinCellPixels);
  for (std::size_t i = 0; i < input.snps.size(); ++i) {
    const ReportSnp& snp = input.snps[i];
    if (!std::isfinite(snp.logP)) {
      ++counts.missing;
      continue;
    }
    // A log p slightly above 0, from rounding, would give a negative height and fall below the
    // axis.
    const double height = std::max(0.0, MinusLog10P(snp.logP));
    const double px = x(layout.coordinate[i]);
    const double py = y(height);
    // The height is tested first, so points on or above the line are drawn without claiming a cell
    // and cannot displace a point below it.
    if (height < counts.thinBelow && !cells.Claim(px, py)) {
      ++counts.thinned;
      continue;
    }
    ++counts.drawn;
    // The parity of the chromosome index selects class c0 or c1, which the page style gives two
    // alternating colours.
    svg += "<circle class=\"snp c" + std::to_string(layout.chromosome[i] % 2) + "\" cx=\"" + Px(px) +
           "\" cy=\"" + Px(py) + "\" r=\"" + Px(kPointRadius) + "\" data-t=\"" +
           TooltipAttribute(PointTooltip(snp, i)) + "\"/>";
  }
}

double HighestPoint(const std::vector<ReportSnp>& snps) {
  // Stays 0 when no SNP has a finite p-value; the minimum in ManhattanSection then sets the height
  // of the axis.
  double highest = 0;
  for (const ReportSnp& snp : snps) {
    if (std::isfinite(snp.logP)) highest = std::max(highest, MinusLog10P(snp.logP));
  }
  return highest;
}

std::string Caption(const ReportInput& input, const ManhattanCounts& counts) {
  std::string text = FormatCount(static_cast<std::int64_t>(input.snps.size())) + " SNPs";
  if (counts.thinned > 0) {
    text += "; below -log10 p = " + FormatGeneral(counts.thinBelow, 2) + ", where points crowd, one point per " +
            Px(kThinCellPixels) +
            "-pixel cell is drawn (" + FormatCount(static_cast<std::int64_t>(counts.thinned)) +
            " hidden behind others)";
  }
  if (counts.missing > 0) {
    text += "; " + FormatCount(static_cast<std::int64_t>(counts.missing)) + " without a p-value not drawn";
  }
  return text + ". Hover a point for its SNP.";
}

}  // namespace

std::string ManhattanSection(const ReportInput& input, const GenomeLayout& layout) {
  const PlotArea area{64, 20, kWidth - 64 - 16, kHeight - 20 - 56};
  const double bonferroni = BonferroniLine(input.snps.size());
  // Leaves 8% of headroom and keeps the threshold line in view even when no point reaches it: a
  // highest point of 5 and a line at 7.3 give a top of about 7.88. The minimum of 1 keeps the axis
  // from collapsing when p-values are missing or all close to 1.
  const double top = std::max({1.0, HighestPoint(input.snps), bonferroni}) * 1.08;
  // At least 1 on each side, since a single SNP gives an axis of no length.
  const double pad = std::max(1.0, (layout.axisMax - layout.axisMin) * 0.01);
  const LinearScale x{layout.axisMin - pad, layout.axisMax + pad, area.left, area.right()};
  const LinearScale y{0, top, area.bottom(), area.top};

  std::string svg;
  AppendLeftAxis(svg, area, y, NiceTicks(0, top, 6), "-log10 p (marginal)");
  ManhattanCounts counts;
  counts.thinBelow = ThinningLine(input.snps);
  if (input.snps.empty()) {
    AppendEmptyNote(svg, area, "No SNPs in the data set");
  } else {
    AppendGenomeAxis(svg, area, x, layout, true, "");
    AppendThresholdLine(svg, area, y, bonferroni, "Bonferroni 0.05");
    AppendPoints(svg, input, layout, x, y, counts);
    // The frame and the threshold are already drawn at this point, so the note explains an
    // otherwise bare plot when every SNP lacks a finite p-value.
    if (counts.drawn == 0) AppendEmptyNote(svg, area, "No SNP has a p-value");
  }
  return "<section id=\"marginal\"><h2>Marginal test</h2>"
         "<svg class=\"plot\" id=\"manhattan\" viewBox=\"0 0 " + Px(kWidth) + " " + Px(kHeight) +
         "\" data-points=\"" + std::to_string(counts.drawn) +
         "\" role=\"img\" aria-label=\"Manhattan plot of the marginal test\">" + svg +
         "</svg><p class=\"caption\">" + EscapeHtml(Caption(input, counts)) + "</p></section>";
}

}  // namespace pairscreen
