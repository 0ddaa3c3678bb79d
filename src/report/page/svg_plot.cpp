/*
 * Builds the shared parts of the page's plots as SVG text: axes, ticks, threshold lines, notes and
 * colours. A caller fixes a PlotArea in pixels and a LinearScale per axis, and the Append
 * functions add elements to the end of its string, so later elements are painted over earlier
 * ones. Tick values pass through the scale and Px to become coordinates, and through TickText to
 * become labels. The numeric axes take ready ticks, while the genome axis chooses its own from the
 * layout. Titles and labels are escaped here, so callers pass plain text. Nothing is kept between
 * calls.
 */
#include "report/page/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "report/page/page_text.h"

namespace pairscreen {

// The range may run backwards, as a vertical axis needs because SVG y grows downwards: domain 0 to
// 8 on range 300 to 20 puts 2 at 300 + 0.25 * -280 = 230. Values outside the domain are
// extrapolated, not clamped. The equality test avoids a division by zero.
double LinearScale::operator()(double value) const {
  if (domainMax == domainMin) return (rangeStart + rangeEnd) / 2;
  return rangeStart + (value - domainMin) / (domainMax - domainMin) * (rangeEnd - rangeStart);
}

namespace {

// Rounds span / target up to 1, 2, 5 or 10 times a power of ten. A span of 7.3 with target 5 gives
// raw 1.46 and power 1, so the step is 2; a raw step of 6 passes all three factors and becomes 10.
// The span must be positive, which NiceTicks checks first.
double NiceStep(double span, int target) {
  const double raw = span / std::max(1, target);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

// Enough decimals for steps of the 1, 2, 5 kind: 0.5 gives ceil(0.30) = 1 and 0.05 gives
// ceil(1.30) = 2. The 1e-9 stops a rounding error at an exact power of ten from adding a decimal.
int DecimalsOf(double step) {
  return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

}  // namespace

std::vector<double> NiceTicks(double low, double high, int target) {
  // Written as a negated comparison so that NaN limits also end here; the loop below needs a
  // finite, positive span.
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return {low};
  const double step = NiceStep(high - low, target);
  std::vector<double> ticks;
  // Ticks stay within the limits: 0 to 7.3 with step 2 gives 0, 2, 4 and 6. Each is computed as k
  // * step, not by repeated addition, so errors do not build up, and the small tolerances keep a
  // tick that falls on a limit.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1) {
    ticks.push_back(k * step);
  }
  return ticks;
}

std::string TickText(double value, double step) {
  // A tick computed as k * step can miss 0 by a rounding step and print as "-0.0".
  if (std::abs(value) < std::abs(step) * 1e-6) value = 0;
  return FormatFixed(value, DecimalsOf(step));
}

std::string Px(double value) {
  std::string text = FormatFixed(value, 1);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text == "-0" ? "0" : text;
}

namespace {

// Assumes evenly spaced ticks in rising order. With fewer than two there is no spacing to measure,
// and the fallback of 1 makes TickText print no decimals.
double StepOf(const std::vector<double>& ticks) {
  return ticks.size() >= 2 ? ticks[1] - ticks[0] : 1.0;
}

// The text is moved to its anchor and then turned about it, so it reads upwards, centred on the
// area's height. The caller needs more than 46 pixels of margin on the left.
void AppendLeftTitle(std::string& svg, const PlotArea& area, const std::string& title) {
  const double x = area.left - 46;
  const double y = area.top + area.height / 2;
  svg += "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(" + Px(x) + "," +
         Px(y) + ") rotate(-90)\">" + EscapeHtml(title) + "</text>";
}

// Sits 40 pixels below the area, clear of the tick labels at 18; the bottom margin must leave room
// for it.
void AppendBottomTitle(std::string& svg, const PlotArea& area, const std::string& title) {
  svg += "<text class=\"axis-title\" text-anchor=\"middle\" x=\"" + Px(area.left + area.width / 2) +
         "\" y=\"" + Px(area.bottom() + 40) + "\">" + EscapeHtml(title) + "</text>";
}

// About 7 pixels a character at the page's 12px label size.
double LabelWidth(const std::string& text) { return 7.0 * static_cast<double>(text.size()) + 6; }

}  // namespace

// Grid lines go in before the axis line, which is therefore painted over their left ends. The dy
// of 0.35em centres each label on its grid line.
void AppendLeftAxis(std::string& svg, const PlotArea& area, const LinearScale& y,
                    const std::vector<double>& ticks, const std::string& title) {
  const double step = StepOf(ticks);
  for (const double tick : ticks) {
    const std::string py = Px(y(tick));
    svg += "<line class=\"grid\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.right()) + "\" y1=\"" +
           py + "\" y2=\"" + py + "\"/>";
    svg += "<text class=\"tick\" text-anchor=\"end\" x=\"" + Px(area.left - 6) + "\" y=\"" + py +
           "\" dy=\"0.35em\">" + TickText(tick, step) + "</text>";
  }
  svg += "<line class=\"axis\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.left) + "\" y1=\"" +
         Px(area.top) + "\" y2=\"" + Px(area.bottom()) + "\"/>";
  AppendLeftTitle(svg, area, title);
}

void AppendBottomAxis(std::string& svg, const PlotArea& area, const LinearScale& x,
                      const std::vector<double>& ticks, const std::string& title) {
  const double step = StepOf(ticks);
  for (const double tick : ticks) {
    const std::string px = Px(x(tick));
    svg += "<line class=\"tick-mark\" x1=\"" + px + "\" x2=\"" + px + "\" y1=\"" + Px(area.bottom()) +
           "\" y2=\"" + Px(area.bottom() + 5) + "\"/>";
    svg += "<text class=\"tick\" text-anchor=\"middle\" x=\"" + px + "\" y=\"" + Px(area.bottom() + 18) +
           "\">" + TickText(tick, step) + "</text>";
  }
  svg += "<line class=\"axis\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.right()) + "\" y1=\"" +
         Px(area.bottom()) + "\" y2=\"" + Px(area.bottom()) + "\"/>";
  AppendBottomTitle(svg, area, title);
}

namespace {

// Walks the spans in order and writes a name only if it starts at or after the end of the last one
// written. A two-character name takes 7 * 2 + 6 = 20 pixels: centred at 100 it covers 90 to 110,
// so the next at 115, starting at 105, is skipped. A skipped name does not move lastEdge.
void AppendChromosomeNames(std::string& svg, const PlotArea& area, const LinearScale& scale,
                           const GenomeLayout& layout, bool horizontal) {
  double lastEdge = -1e300;
  for (const ChromosomeSpan& span : layout.spans) {
    const double middle = scale((span.start + span.end) / 2);
    // Along the left axis the names stack vertically: one line's height is enough room.
    const double extent = horizontal ? LabelWidth(span.name) : 14;
    // On the left axis pixel y falls as the genome coordinate rises; negating it makes the
    // positions rise, so the same overlap test works for both directions.
    const double from = horizontal ? middle - extent / 2 : -middle - extent / 2;
    if (from < lastEdge) continue;
    lastEdge = from + extent;
    const std::string text = EscapeHtml(span.name);
    if (horizontal) {
      svg += "<text class=\"tick\" text-anchor=\"middle\" x=\"" + Px(middle) + "\" y=\"" +
             Px(area.bottom() + 18) + "\">" + text + "</text>";
    } else {
      svg += "<text class=\"tick\" text-anchor=\"end\" x=\"" + Px(area.left - 6) + "\" y=\"" + Px(middle) +
             "\" dy=\"0.35em\">" + text + "</text>";
    }
  }
}

// Numeric ticks of a one-chromosome or index axis, labelled in `unit` steps.
void AppendNumericGenomeTicks(std::string& svg, const PlotArea& area, const LinearScale& scale,
                              bool horizontal, double origin, double unit) {
  // Scale coordinates count from the origin, but labels show real positions. With origin 5000000,
  // domain 0 to 4000000 and unit 1e6, ticks are sought from 5 to 9, and tick 6 is drawn at 6 * 1e6
  // - 5e6 = 1000000 on the scale.
  const double low = (scale.domainMin + origin) / unit;
  const double high = (scale.domainMax + origin) / unit;
  const std::vector<double> ticks = NiceTicks(low, high, horizontal ? 8 : 6);
  const double step = StepOf(ticks);
  for (const double tick : ticks) {
    const double at = scale(tick * unit - origin);
    const std::string text = TickText(tick, step);
    if (horizontal) {
      svg += "<text class=\"tick\" text-anchor=\"middle\" x=\"" + Px(at) + "\" y=\"" + Px(area.bottom() + 18) +
             "\">" + text + "</text>";
    } else {
      svg += "<text class=\"tick\" text-anchor=\"end\" x=\"" + Px(area.left - 6) + "\" y=\"" + Px(at) +
             "\" dy=\"0.35em\">" + text + "</text>";
    }
  }
}

}  // namespace

void AppendGenomeAxis(std::string& svg, const PlotArea& area, const LinearScale& scale,
                      const GenomeLayout& layout, bool horizontal, const std::string& what) {
  std::string title;
  // Names are only worth drawing when at least one span has one; otherwise the axis falls back to
  // numbers.
  const bool named = std::any_of(layout.spans.begin(), layout.spans.end(),
                                 [](const ChromosomeSpan& span) { return !span.name.empty(); });
  if (layout.spans.size() >= 2 && named) {
    AppendChromosomeNames(svg, area, scale, layout, horizontal);
    title = layout.byPosition ? "chromosome" : "chromosome (SNPs by index)";
  } else if (layout.byPosition) {
    const double span = scale.domainMax - scale.domainMin;
    // The unit follows the width shown, not the position itself: a span of 1500000 is labelled in
    // kb, and Mb starts at 2000000.
    const double unit = span >= 2e6 ? 1e6 : span >= 2e3 ? 1e3 : 1;
    const char* unitName = unit == 1e6 ? "Mb" : unit == 1e3 ? "kb" : "bp";
    AppendNumericGenomeTicks(svg, area, scale, horizontal, static_cast<double>(layout.firstPosition), unit);
    title = "position on chromosome " + TextOrDot(layout.spans.empty() ? "" : layout.spans[0].name) + " (" +
            unitName + ")";
  } else {
    AppendNumericGenomeTicks(svg, area, scale, horizontal, 0, 1);
    title = "SNP index";
  }
  if (!what.empty()) title = what + ": " + title;
  if (horizontal) {
    svg += "<line class=\"axis\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.right()) + "\" y1=\"" +
           Px(area.bottom()) + "\" y2=\"" + Px(area.bottom()) + "\"/>";
    AppendBottomTitle(svg, area, title);
  } else {
    svg += "<line class=\"axis\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.left) + "\" y1=\"" +
           Px(area.top) + "\" y2=\"" + Px(area.bottom()) + "\"/>";
    AppendLeftTitle(svg, area, title);
  }
}

// Input outside 0 to 1 is clamped and NaN takes the first colour. For t = 0.3, at is 1.2, so the
// colour lies 0.2 of the way from the second stop to the third: 54, 95, 139, or "#365f8b".
std::string ScaleColour(double t) {
  // Stops of a perceptually even dark-to-bright scale, interpolated linearly in RGB.
  static constexpr std::array<std::array<double, 3>, 5> kStops = {{
      {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
  const double at = t * (kStops.size() - 1);
  // At t = 1 the index would be the last stop, with no neighbour above it; the limit keeps low + 1
  // in the array and lets f reach 1 instead.
  const std::size_t low = std::min<std::size_t>(static_cast<std::size_t>(at), kStops.size() - 2);
  const double f = at - static_cast<double>(low);
  // Holds exactly "#", six hex digits and the terminating zero; each channel stays within 0 to 255
  // because it lies between two stops.
  char buffer[8];
  int rgb[3];
  for (int k = 0; k < 3; ++k) {
    rgb[k] = static_cast<int>(std::lround(kStops[low][k] + f * (kStops[low + 1][k] - kStops[low][k])));
  }
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return buffer;
}

void AppendEmptyNote(std::string& svg, const PlotArea& area, const std::string& text) {
  svg += "<text class=\"empty-note\" text-anchor=\"middle\" x=\"" + Px(area.left + area.width / 2) +
         "\" y=\"" + Px(area.top + area.height / 2) + "\">" + EscapeHtml(text) + "</text>";
}

// The line value is in -log10 p units and must lie within the domain of y, since nothing clips it
// to the area. The label ends 4 pixels inside the right edge, just above the line.
void AppendThresholdLine(std::string& svg, const PlotArea& area, const LinearScale& y, double line,
                         const std::string& label) {
  const std::string py = Px(y(line));
  svg += "<line class=\"threshold\" x1=\"" + Px(area.left) + "\" x2=\"" + Px(area.right()) + "\" y1=\"" + py +
         "\" y2=\"" + py + "\"/>";
  svg += "<text class=\"threshold-label\" text-anchor=\"end\" x=\"" + Px(area.right() - 4) + "\" y=\"" + py +
         "\" dy=\"-4\">" + EscapeHtml(label) + " (-log10 p = " + FormatFixed(line, 2) + ")</text>";
}

}  // namespace pairscreen
