#pragma once
// PREFIX.report.html: one self-contained page that shows a run at a glance (the data
// set, the marginal test along the genome, the full test's QQ plot and inflation, the
// recorded pairs on a genome-by-genome map and the strongest pairs as a table).

#include <stdexcept>
#include <string>

#include "report/page/report_input.h"

namespace pairscreen {

class ReportPageError : public std::runtime_error {
 public:
  explicit ReportPageError(const std::string& message) : std::runtime_error(message) {}
};

// The whole page as text. Throws ReportPageError when a pair names a SNP index outside
// input.snps.
std::string RenderReportPage(const ReportInput& input);

// Writes the page to path + ".tmp", then renames it to path, so that a reader never sees
// half a page. Throws ReportPageError ("PATH: WHAT") when it cannot.
void WriteReportPage(const ReportInput& input, const std::string& path);

}  // namespace pairscreen
