// Recorded pairs at (genome position of A, genome position of B), coloured by the full
// test's -log10 p. With many pairs only the strongest are drawn, weakest first so that
// the strongest lie on top.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "report/page/page_text.h"
#include "report/page/plot_sections.h"
#include "report/page/svg_plot.h"

namespace pairscreen {
namespace {

constexpr double kWidth = 712, kHeight = 600;
constexpr double kLegendWidth = 14;

// Smaller full-test log p first; NaN last.
bool Stronger(const ReportPair& a, const ReportPair& b) {
  // NaN is dealt with before the comparison because a plain less-than would make it equal to every
  // number, and that is not an ordering a sort can work with. Two NaN values count as equal.
  if (std::isnan(a.logPFull)) return false;
  if (std::isnan(b.logPFull)) return true;
  return a.logPFull < b.logPFull;
}

// Returns indexes into pairs, strongest first, and at most count of them. Only that leading part
// is sorted, which saves work when far more pairs were recorded than are drawn.
std::vector<std::size_t> StrongestPairs(const std::vector<ReportPair>& pairs, std::size_t count) {
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      // Pairs of equal strength fall back to their input order. The sort is not
                      // stable, so without this the choice among ties at the cut would be left to
                      // the library.
                      return Stronger(pairs[a], pairs[b]) || (!Stronger(pairs[b], pairs[a]) && a < b);
                    });
  order.resize(count);
  return order;
}

struct ColourRange {
  double low = 0, high = 1;
  // Maps a height to 0 at the weak end and 1 at the strong end: with a range of 4 to 12, a height
  // of 8 gives 0.5. When all heights are equal there is nothing to divide by, and the pairs take
  // the colour of the strong end.
  double At(double value) const { return high > low ? (value - low) / (high - low) : 1.0; }
};

ColourRange RangeOf(const std::vector<ReportPair>& pairs, const std::vector<std::size_t>& drawn) {
  // Starts inside out, so that the first finite height sets both ends. If it is still inside out
  // after the loop, no drawn pair had a finite height, and 0 to 1 stands in to give the legend a
  // scale.
  ColourRange range{1e300, -1e300};
  for (const std::size_t i : drawn) {
    const double height = MinusLog10P(pairs[i].logPFull);
    // An infinite height, from a p-value whose log is minus infinity, would stretch the range
    // until the other pairs shared one colour.
    if (!std::isfinite(height)) continue;
    range.low = std::min(range.low, height);
    range.high = std::max(range.high, height);
  }
  if (range.low > range.high) return {0, 1};
  return range;
}

std::string PairTooltip(const ReportInput& input, const ReportPair& pair) {
  // Both indexes must be valid for input.snps; they are not checked here. The line feeds in the
  // text become separate lines in the tooltip through the page style's pre-line setting.
  const ReportSnp& a = input.snps[static_cast<std::size_t>(pair.idxA)];
  const ReportSnp& b = input.snps[static_cast<std::size_t>(pair.idxB)];
  const auto ia = static_cast<std::size_t>(pair.idxA), ib = static_cast<std::size_t>(pair.idxB);
  return "A: " + SnpName(a, ia) + " (" + SnpLocation(a, ia) + ")\nB: " + SnpName(b, ib) + " (" +
         SnpLocation(b, ib) + ")\nfull " + FormatStatistic(pair.full) + " (df " + std::to_string(pair.dfFull) +
         "), p = " + FormatPValueFromLog(pair.logPFull) + "\npartial A " + FormatStatistic(pair.partialA) +
         ", p = " + FormatPValueFromLog(pair.logPA) + "\npartial B " + FormatStatistic(pair.partialB) +
         ", p = " + FormatPValueFromLog(pair.logPB);
}

void AppendChromosomeGrid(std::string& svg, const PlotArea& area, const LinearScale& x, const LinearScale& y,
                          const GenomeLayout& layout) {
  // A single span has no boundary to draw, and above 200 the grid is left out altogether. Laid out
  // by index, each run of SNPs is a span, so a few interleaved chromosomes can reach that number.
  if (layout.spans.size() < 2 || layout.spans.size() > 200) return;
  for (std::size_t c = 1; c < layout.spans.size(); ++c) {
    // The line runs midway through the gap: spans ending at 1000 and starting at 1015 are parted
    // at 1007.5. By index, an end of 1 and a start of 2 give 1.5, between the two SNPs. Both axes
    // show the same genome, so one boundary gives a vertical and a horizontal line.
    const double boundary = (layout.spans[c - 1].end + layout.spans[c].start) / 2;
    const std::string px = Px(x(boundary)), py = Px(y(boundary));
    svg += "<line class=\"grid\" x1=\"" + px + "\" x2=\"" + px + "\" y1=\"" + Px(area.top) + "\" y2=\"" +
           Px(area.bottom()) + "\"/><line class=\"grid\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.right()) +
           "\" y1=\"" + py + "\" y2=\"" + py + "\"/>";
  }
}

void AppendColourLegend(std::string& svg, const PlotArea& area, const ColourRange& range) {
  const double left = area.right() + 24;
  // The gradient vector points from the bottom to the top, so offset 0% is the weak end and agrees
  // with the tick scale below, which puts range.low at the bottom.
  svg += "<defs><linearGradient id=\"map-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  for (int stop = 0; stop <= 8; ++stop) {
    // Nine samples of the colour scale, 12.5% apart; stop 4 is the colour of 0.5 at 50%. The
    // browser blends between them.
    svg += "<stop offset=\"" + Px(stop * 12.5) + "%\" stop-color=\"" + ScaleColour(stop / 8.0) + "\"/>";
  }
  svg += "</linearGradient></defs><rect x=\"" + Px(left) + "\" y=\"" + Px(area.top) + "\" width=\"" +
         Px(kLegendWidth) + "\" height=\"" + Px(area.height) + "\" fill=\"url(#map-scale)\"/>";
  const LinearScale scale{range.low, range.high, area.bottom(), area.top};
  const std::vector<double> ticks = NiceTicks(range.low, range.high, 6);
  // TickText is given the distance between ticks; with fewer than two ticks there is none, and 1
  // is used.
  const double step = ticks.size() >= 2 ? ticks[1] - ticks[0] : 1;
  for (const double tick : ticks) {
    svg += "<text class=\"tick\" x=\"" + Px(left + kLegendWidth + 4) + "\" y=\"" + Px(scale(tick)) +
           "\" dy=\"0.35em\">" + TickText(tick, step) + "</text>";
  }
  svg += "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(" +
         Px(left + kLegendWidth + 44) + "," + Px(area.top + area.height / 2) +
         ") rotate(-90)\">-log10 p (full test)</text>";
}

std::string MapSvg(const ReportInput& input, const GenomeLayout& layout, std::size_t& drawnCount) {
  // The plot is a square of 520 units, from 92 to 612 across. The 100 units left of the width hold
  // the legend, its tick labels and its title.
  const PlotArea area{92, 16, kHeight - 16 - 64, kHeight - 16 - 64};
  // Room around the genome, so that points at its ends are not cut by the frame.
  const double pad = std::max(0.5, (layout.axisMax - layout.axisMin) * 0.025);
  const LinearScale x{layout.axisMin - pad, layout.axisMax + pad, area.left, area.right()};
  // The pixel ends are swapped against the x scale because y grows downwards in SVG, while the
  // genome is to run upwards.
  const LinearScale y{layout.axisMin - pad, layout.axisMax + pad, area.bottom(), area.top};

  std::string svg = "<rect class=\"frame\" x=\"" + Px(area.left) + "\" y=\"" + Px(area.top) + "\" width=\"" +
                    Px(area.width) + "\" height=\"" + Px(area.height) + "\"/>";
  AppendChromosomeGrid(svg, area, x, y, layout);
  if (!input.snps.empty()) {
    AppendGenomeAxis(svg, area, x, layout, true, "SNP A");
    AppendGenomeAxis(svg, area, y, layout, false, "SNP B");
  }
  const std::vector<std::size_t> drawn = StrongestPairs(input.recorded, kMaxMapPairs);
  // The colours span the drawn pairs only, so leaving weaker pairs out also changes the colour of
  // those that stay.
  const ColourRange range = RangeOf(input.recorded, drawn);
  drawnCount = drawn.size();
  if (drawn.empty()) {
    AppendEmptyNote(svg, area, "No pairs were recorded");
  } else {
    // Marks where SNP A and SNP B would have the same coordinate; pairs close to it lie near each
    // other on the genome.
    svg += "<line class=\"diagonal\" x1=\"" + Px(x(layout.axisMin)) + "\" y1=\"" + Px(y(layout.axisMin)) +
           "\" x2=\"" + Px(x(layout.axisMax)) + "\" y2=\"" + Px(y(layout.axisMax)) + "\"/>";
    // SVG paints later elements over earlier ones, and drawn holds the strongest first, so it is
    // walked backwards.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
      const ReportPair& pair = input.recorded[*it];
      const double t = range.At(MinusLog10P(pair.logPFull));
      svg += "<circle class=\"pair-point\" cx=\"" + Px(x(layout.coordinate[static_cast<std::size_t>(pair.idxA)])) +
             "\" cy=\"" + Px(y(layout.coordinate[static_cast<std::size_t>(pair.idxB)])) + "\" r=\"3.2\" fill=\"" +
             (std::isnan(pair.logPFull) ? std::string("#999999") : ScaleColour(t)) + "\" data-t=\"" +
             TooltipAttribute(PairTooltip(input, pair)) + "\"/>";
    }
    AppendColourLegend(svg, area, range);
  }
  return "<svg class=\"plot\" id=\"interaction-map\" viewBox=\"0 0 " + Px(kWidth) + " " + Px(kHeight) +
         "\" data-points=\"" + std::to_string(drawn.size()) +
         "\" role=\"img\" aria-label=\"Interaction map of the recorded pairs\">" + svg + "</svg>";
}

std::string MapCaption(std::size_t drawn, std::size_t recorded) {
  if (recorded == 0) return "No pairs were recorded.";
  if (drawn == recorded) return "All " + FormatCount(static_cast<std::int64_t>(recorded)) +
                                " recorded pairs are drawn. Hover a point for its pair.";
  return "The " + FormatCount(static_cast<std::int64_t>(drawn)) + " strongest of " +
         FormatCount(static_cast<std::int64_t>(recorded)) +
         " recorded pairs are drawn (smallest full-test p-value). Hover a point for its pair.";
}

}  // namespace

std::string InteractionMapSection(const ReportInput& input, const GenomeLayout& layout) {
  std::size_t drawn = 0;
  // MapSvg also sets drawn, which the caption below needs, so it has to run before the caption is
  // built.
  const std::string svg = MapSvg(input, layout, drawn);
  return "<section id=\"interactions\"><h2>Interaction map</h2>" + svg + "<p class=\"caption\" id=\"map-caption\">" +
         EscapeHtml(MapCaption(drawn, input.recorded.size())) + "</p></section>";
}

}  // namespace pairscreen
