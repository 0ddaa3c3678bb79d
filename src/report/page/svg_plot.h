#pragma once
// Pieces every plot of the page is drawn with: linear scales, "nice" ticks, axes with
// labels that do not overlap, and the colour scale.

#include <string>
#include <vector>

#include "report/page/genome_layout.h"

namespace pairscreen {

// The pixel rectangle of a plot's data area inside its SVG.
struct PlotArea {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// Maps [domainMin, domainMax] linearly onto [rangeStart, rangeEnd]; a domain of zero
// width maps to the middle of the range.
struct LinearScale {
  double domainMin = 0, domainMax = 1, rangeStart = 0, rangeEnd = 1;
  double operator()(double value) const;
};

// Round tick values (steps of 1, 2 or 5 times a power of ten) covering [low, high],
// about `target` of them.
std::vector<double> NiceTicks(double low, double high, int target);

// A tick value with as many decimals as its step needs.
std::string TickText(double value, double step);

// A pixel coordinate with one decimal, "12.5", "12".
std::string Px(double value);

// Left axis: line, ticks, grid lines across the area, labels and the rotated title.
void AppendLeftAxis(std::string& svg, const PlotArea& area, const LinearScale& y,
                    const std::vector<double>& ticks, const std::string& title);

// Bottom axis with numeric ticks and its title.
void AppendBottomAxis(std::string& svg, const PlotArea& area, const LinearScale& x,
                      const std::vector<double>& ticks, const std::string& title);

// The genome axis along the bottom (horizontal = true) or the left: chromosome names at
// the middle of their spans, a name left out where it would overlap the previous one;
// with one chromosome by position, positions in Mb, kb or bp; by index, SNP indexes.
void AppendGenomeAxis(std::string& svg, const PlotArea& area, const LinearScale& scale,
                      const GenomeLayout& layout, bool horizontal, const std::string& what);

// A colour of the sequential scale (dark blue, teal, green, yellow) at t in [0, 1].
std::string ScaleColour(double t);

// A message in the middle of an empty plot area.
// A horizontal line across the plot at `line`, labelled "LABEL (-log10 p = X)" at its right end.
void AppendThresholdLine(std::string& svg, const PlotArea& area, const LinearScale& y, double line,
                         const std::string& label);
void AppendEmptyNote(std::string& svg, const PlotArea& area, const std::string& text);

}  // namespace pairscreen
