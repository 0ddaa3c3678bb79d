/*
 * Builds the labels by which plots and tables name a SNP, falling back to its index, and the
 * tooltip attribute text.
 */
#include "report/page/page_text.h"
#include "report/page/plot_sections.h"

namespace pairscreen {

std::string SnpLocation(const ReportSnp& snp, std::size_t index) {
  if (snp.pos < 0) return "SNP index " + std::to_string(index);
  return TextOrDot(snp.chr) + ":" + FormatCount(snp.pos);
}

std::string SnpName(const ReportSnp& snp, std::size_t index) {
  return snp.id.empty() ? "SNP " + std::to_string(index) : snp.id;
}

std::string TooltipAttribute(const std::string& text) {
  std::string attribute;
  // Escaping comes first; done after, it would turn the & of "&#10;" into "&amp;".
  for (const char c : EscapeHtml(text)) {
    if (c == '\n') {
      attribute += "&#10;";
    } else {
      attribute += c;
    }
  }
  return attribute;
}

}  // namespace pairscreen
