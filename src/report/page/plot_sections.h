#pragma once
// The page's three plots and its table, each as a piece of HTML with inline SVG.

#include <string>

#include "report/page/genome_layout.h"
#include "report/page/report_input.h"

namespace pairscreen {

// Pairs drawn at most in the interaction map, and rows of the top pairs table.
constexpr std::size_t kMaxMapPairs = 5000;
constexpr std::size_t kTopPairRows = 100;

// Marginal test: -log10 p along the genome, with the Bonferroni line.
std::string ManhattanSection(const ReportInput& input, const GenomeLayout& layout);

// Full test: QQ plot of the tested pairs and both inflation factors.
std::string QqSection(const ReportInput& input);

// With --interaction: the interaction test's QQ plot and inflation factor (empty text
// without it).
std::string InteractionQqSection(const ReportInput& input);

// Recorded pairs at (position of A, position of B), coloured by the full test.
std::string InteractionMapSection(const ReportInput& input, const GenomeLayout& layout);

// The recorded pairs of smallest full-test p-value, sortable by any column.
std::string TopPairsSection(const ReportInput& input);

// With --interaction: the table of the --top-interaction list (empty text without it).
std::string InteractionPairsSection(const ReportInput& input);

// "1:1,234,567", or "SNP index 12" when the SNP has no position.
std::string SnpLocation(const ReportSnp& snp, std::size_t index);

// The SNP's ID, or "SNP 12" when it has none.
std::string SnpName(const ReportSnp& snp, std::size_t index);

// An attribute value for the page's tooltips: escaped, line feeds kept.
std::string TooltipAttribute(const std::string& text);

}  // namespace pairscreen
