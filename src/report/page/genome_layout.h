#pragma once
// Where each SNP lies along one genome axis: the cumulative position over chromosomes
// when every SNP has a position, otherwise its index. Both plots share it.

#include <cstdint>
#include <string>
#include <vector>

#include "report/page/report_input.h"

namespace pairscreen {

struct ChromosomeSpan {
  std::string name;  // empty when the input names no chromosome
  double start = 0;  // first and last coordinate of its SNPs on the axis
  double end = 0;
};

struct GenomeLayout {
  bool byPosition = false;        // coordinates are base pairs, not indexes
  std::vector<double> coordinate; // one per SNP
  std::vector<int> chromosome;    // one per SNP: index into spans
  std::vector<ChromosomeSpan> spans;
  double axisMin = 0, axisMax = 0;
  std::int64_t firstPosition = 0; // with one chromosome by position: its smallest position
};

// Chromosomes keep the order in which they first appear. By position, each chromosome
// covers its smallest to its largest position, and a small gap separates neighbours.
// By index, each run of consecutive SNPs on one chromosome is a span of its own.
GenomeLayout LayOutGenome(const std::vector<ReportSnp>& snps);

}  // namespace pairscreen
