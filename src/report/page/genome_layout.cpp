/*
 * Gives each SNP an x coordinate on one axis, and each chromosome or run of SNPs a span on it. A
 * single SNP without a position switches the whole layout to indexes, so the two units never mix.
 * The position layout needs two passes, because a chromosome's offset depends on the extents of
 * those before it.
 */
#include "report/page/genome_layout.h"

#include <algorithm>
#include <map>

namespace pairscreen {
namespace {

bool EverySnpHasPosition(const std::vector<ReportSnp>& snps) {
  // An empty list counts as having no positions, which keeps it away from LayOutByPosition, where
  // front() and back() need at least one chromosome.
  return !snps.empty() &&
         std::all_of(snps.begin(), snps.end(), [](const ReportSnp& snp) { return snp.pos >= 0; });
}

GenomeLayout LayOutByPosition(const std::vector<ReportSnp>& snps) {
  GenomeLayout layout;
  layout.byPosition = true;
  std::map<std::string, int> chromosomeOf;
  std::vector<std::int64_t> lowest, highest;
  for (const ReportSnp& snp : snps) {
    // The size is read before the push below, so the stored number is the chromosome's slot in
    // lowest, highest and spans alike. A chromosome that comes back later in the input finds its
    // old slot.
    auto [entry, isNew] = chromosomeOf.try_emplace(snp.chr, static_cast<int>(lowest.size()));
    if (isNew) {
      lowest.push_back(snp.pos);
      highest.push_back(snp.pos);
      layout.spans.push_back({snp.chr, 0, 0});
    }
    const int c = entry->second;
    lowest[c] = std::min(lowest[c], snp.pos);
    highest[c] = std::max(highest[c], snp.pos);
  }
  // Summed as doubles: a VCF's positions reach 2^63 - 1, so the spans of two contigs can
  // overflow a 64-bit integer.
  double total = 0;
  for (std::size_t c = 0; c < lowest.size(); ++c) total += static_cast<double>(highest[c] - lowest[c]);
  // A gap of 1% of the genome, at least one base, keeps neighbours' points apart.
  const double gap = std::max(1.0, total * 0.01);
  std::vector<double> offset(lowest.size());
  double next = 0;
  // With positions 100 to 1100 on the first chromosome and 50 to 550 on the second, the total is
  // 1500 and the gap 15. The spans are 0 to 1000 and 1015 to 1515, and position 60 on the second
  // lies at 1025.
  for (std::size_t c = 0; c < lowest.size(); ++c) {
    offset[c] = next;
    layout.spans[c].start = next;
    layout.spans[c].end = next + static_cast<double>(highest[c] - lowest[c]);
    next = layout.spans[c].end + gap;
  }
  for (const ReportSnp& snp : snps) {
    const int c = chromosomeOf[snp.chr];
    layout.chromosome.push_back(c);
    layout.coordinate.push_back(offset[c] + static_cast<double>(snp.pos - lowest[c]));
  }
  layout.axisMin = 0;
  layout.axisMax = layout.spans.back().end;
  layout.firstPosition = lowest.front();
  return layout;
}

GenomeLayout LayOutByIndex(const std::vector<ReportSnp>& snps) {
  GenomeLayout layout;
  for (std::size_t i = 0; i < snps.size(); ++i) {
    const double x = static_cast<double>(i);
    // Only the last span is compared, so chromosomes 1, 1, 2, 1 give three spans, 0 to 1, 2 to 2
    // and 3 to 3, the last again named 1.
    if (layout.spans.empty() || layout.spans.back().name != snps[i].chr) {
      layout.spans.push_back({snps[i].chr, x, x});
    }
    layout.spans.back().end = x;
    layout.chromosome.push_back(static_cast<int>(layout.spans.size()) - 1);
    layout.coordinate.push_back(x);
  }
  layout.axisMin = 0;
  layout.axisMax = snps.empty() ? 0 : static_cast<double>(snps.size() - 1);
  return layout;
}

}  // namespace

GenomeLayout LayOutGenome(const std::vector<ReportSnp>& snps) {
  return EverySnpHasPosition(snps) ? LayOutByPosition(snps) : LayOutByIndex(snps);
}

}  // namespace pairscreen
