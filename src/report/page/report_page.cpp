// The page is drawn as SVG written from C++, with a little inline script for tooltips
// and sorting: no build-time JavaScript toolchain, no library to ship, and a small file
// that opens offline in any browser.

#include "report/page/report_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "report/page/genome_layout.h"
#include "report/page/page_assets.h"
#include "report/page/page_text.h"
#include "report/page/plot_sections.h"

namespace pairscreen {
namespace {

constexpr std::size_t kFilesListed = 12;

// Turns a bad index into a ReportPageError that names the pair, before later sections use idxA and
// idxB of the recorded pairs as subscripts into input.snps. Valid indexes run from 0 to count - 1:
// with 100 SNPs, 99 passes and 100 throws.
void CheckPairIndexes(const ReportInput& input) {
  const auto count = static_cast<std::int64_t>(input.snps.size());
  for (std::size_t r = 0; r < input.recorded.size(); ++r) {
    const ReportPair& pair = input.recorded[r];
    if (pair.idxA < 0 || pair.idxA >= count || pair.idxB < 0 || pair.idxB >= count) {
      // When both indexes are out of range, the message gives idxA.
      throw ReportPageError("report page: recorded pair " + std::to_string(r) + " names SNP " +
                            std::to_string(pair.idxA < 0 || pair.idxA >= count ? pair.idxA : pair.idxB) +
                            ", but the data set has " + std::to_string(count) + " SNPs");
    }
  }
}

// Escapes the name but inserts valueHtml as it stands, so that a value can hold markup. Callers
// must escape text taken from the input before they pass it.
std::string FactRow(const std::string& name, const std::string& valueHtml) {
  return "<tr><th>" + EscapeHtml(name) + "</th><td>" + valueHtml + "</td></tr>";
}

// Returns HTML for FactRow, with each file name already escaped. Names past kFilesListed are only
// counted: 15 files give 12 names and "and 3 more", while exactly 12 give no closing line.
std::string FileList(const std::vector<std::string>& files) {
  if (files.empty()) return ".";
  std::string html;
  for (std::size_t i = 0; i < files.size() && i < kFilesListed; ++i) {
    // The inner parentheses make the right side a std::string first; without them two plain
    // character pointers would be added, which does not compile.
    html += (i > 0 ? "<br>" : "") + ("<code>" + EscapeHtml(files[i]) + "</code>");
  }
  if (files.size() > kFilesListed) {
    html += "<br>and " + FormatCount(static_cast<std::int64_t>(files.size() - kFilesListed)) + " more";
  }
  return html;
}

// The pairs below the pair-level Bonferroni value, counted in the first-ranked list (in
// the recorded pairs when there is none); "at least" when that list may stop before them.
std::string BonferroniFact(const ReportInput& input) {
  const double bound = PairBonferroniLogP(input.pairsTested);
  const std::vector<ReportPair>& pairs = input.ranked.empty() ? input.recorded : input.ranked;
  // The comparison is between logs, and a NaN logPFull compares false, so a pair without a p-value
  // is not counted.
  const auto below = std::count_if(pairs.begin(), pairs.end(), [&](const ReportPair& p) { return p.logPFull < bound; });
  // If every listed pair is below the bound and more pairs were tested than listed, others may be
  // below it too. With 1000 listed, all below, and 5000000 tested, the count reads "at least"; one
  // listed pair at or above the bound drops those words.
  const bool cut = static_cast<std::size_t>(below) == pairs.size() &&
                   static_cast<std::int64_t>(pairs.size()) < input.pairsTested && below > 0;
  // The bound is shown as a plain p-value although the count used its log: 1000000 pairs tested
  // give 0.05 / 1000000 = 5e-08. The max with 1 keeps the division defined when no pair was
  // tested.
  return std::string(cut ? "at least " : "") + "<b id=\"bonferroni-pairs\">" + FormatCount(below) +
         "</b> (p &lt; " + EscapeHtml(FormatGeneral(0.05 / static_cast<double>(std::max<std::int64_t>(input.pairsTested, 1)), 3)) +
         ", 0.05 over the pairs tested)";
}

// Only formats counts that the input already holds; nothing is recounted from the pairs here. The
// covariate names are joined first and escaped once as a whole, and an empty list reads "none".
std::string AdjustedFact(const ReportInput& input) {
  std::string names;
  for (const std::string& name : input.covariates) names += (names.empty() ? "" : ", ") + name;
  return "<b id=\"adjusted-bonferroni\">" + FormatCount(input.adjustedBelowBonferroni) + " of " +
         FormatCount(input.followedUpBelowBonferroni) + "</b> followed-up pairs below the Bonferroni value keep " +
         "P_ADJ_FULL below it (" + FormatCount(input.followedUpPairs) + " pairs followed up; covariates " +
         (names.empty() ? std::string("none") : EscapeHtml(names)) + ")";
}

// "stratified by SITE of strata.txt: big 42 cases, 58 controls; ..." (empty: unstratified).
std::string StrataFact(const ReportInput& input) {
  std::string text = "stratified by <b>" + EscapeHtml(input.strataColumn) + "</b> of " + EscapeHtml(input.strataFile) +
                     ": every statistic, the QQ plots and &lambda; are conditional on the strata; ";
  // The text before the loop already ends in a separator, so the first stratum adds none.
  for (std::size_t k = 0; k < input.strata.size(); ++k) {
    const ReportStratum& s = input.strata[k];
    text += (k == 0 ? "" : "; ") + EscapeHtml(s.name) + " " + FormatCount(s.cases) + " cases, " +
            FormatCount(s.controls) + " controls";
  }
  return "<span id=\"strata\">" + text + "</span>";
}

// Rows that depend on the run are left out rather than shown empty: strata when there are none,
// the adjusted row without a follow-up, and the scan row when scanPairs is negative. A scanPairs
// of 0 still gets its row.
std::string DataSetFacts(const ReportInput& input) {
  return "<table id=\"data-set\"><caption>Data set</caption>" +
         FactRow(input.inputFiles.size() == 1 ? "File" : "Files", FileList(input.inputFiles)) +
         FactRow("Samples", FormatCount(input.samples)) + FactRow("Cases", FormatCount(input.cases)) +
         FactRow("Controls", FormatCount(input.controls)) +
         (input.strata.empty() ? std::string() : FactRow("Strata", StrataFact(input))) +
         FactRow("SNPs", FormatCount(static_cast<std::int64_t>(input.snps.size()))) +
         (input.scanPairs >= 0
              ? FactRow("Pairs scanned", EscapeHtml(input.scan) + ": <b id=\"pairs-scanned\">" +
                                             FormatCount(input.scanPairs) + "</b>")
              : std::string()) +
         FactRow("Pairs tested", FormatCount(input.pairsTested)) +
         FactRow("Pairs recorded", FormatCount(static_cast<std::int64_t>(input.recorded.size()))) +
         FactRow("Pairs below Bonferroni 5%", BonferroniFact(input)) +
         (input.followedUp ? FactRow("Adjusted (--covar)", AdjustedFact(input)) : std::string()) + "</table>";
}

// Unlike the filters table, this one is written even when it has nothing to list, with a single
// "none given" row.
std::string ThresholdFacts(const ReportInput& input) {
  std::string rows;
  for (const ReportThreshold& threshold : input.thresholds) {
    rows += FactRow(threshold.name, EscapeHtml(threshold.value));
  }
  if (rows.empty()) rows = FactRow("none given", "");
  return "<table id=\"thresholds\"><caption>Thresholds</caption>" + rows + "</table>";
}

// Each filter of the input with what it removed; nothing when none was given.
std::string FilterFacts(const ReportInput& input) {
  if (input.filters.empty()) return "";
  std::string rows;
  for (const ReportThreshold& filter : input.filters) rows += FactRow(filter.name, EscapeHtml(filter.value));
  return "<table id=\"filters\"><caption>Filters</caption>" + rows + "</table>";
}

// The version row is present even for an empty version, through TextOrDot, whereas an empty
// command line drops its row.
std::string RunFacts(const ReportInput& input) {
  std::string rows = FactRow("Run time", FormatDuration(input.runSeconds)) +
                     FactRow("Version", EscapeHtml(TextOrDot(input.version)));
  if (!input.commandLine.empty()) rows += FactRow("Command", "<code>" + EscapeHtml(input.commandLine) + "</code>");
  return "<table id=\"run\"><caption>Run</caption>" + rows + "</table>";
}

// Ends with the head closed and the body not yet opened, which RenderReportPage does next. The
// policy forbids every outside load, so styles and scripts must stay inline; a linked file or web
// font added later would be blocked.
std::string PageHead(const ReportInput& input) {
  const std::string title = "pairscreen report" + (input.prefix.empty() ? "" : ": " + input.prefix);
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         // The page needs nothing from outside; this also keeps a browser from asking.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">"
         "<title>" + EscapeHtml(title) + "</title><style>" + kPageStyle + "</style></head>\n";
}

}  // namespace

// Builds the page from top to bottom in one string. The order matters to the scripts: the error
// catcher comes first in the body, so it runs before the rest is parsed, and the page script comes
// last, when the tables, plots and tooltip element it may look up already exist.
std::string RenderReportPage(const ReportInput& input) {
  CheckPairIndexes(input);
  // One layout serves both the Manhattan plot and the interaction map, so a SNP has the same
  // genome coordinate in each.
  const GenomeLayout layout = LayOutGenome(input.snps);
  std::string page = PageHead(input);
  page += "<body data-js-errors=\"0\"><script>";
  page += kErrorCatcherScript;
  page += "</script>\n<header><h1>pairscreen report";
  if (!input.prefix.empty()) page += " <span class=\"prefix\">" + EscapeHtml(input.prefix) + "</span>";
  page += "</h1><div class=\"facts\">" + DataSetFacts(input) + FilterFacts(input) + ThresholdFacts(input) + RunFacts(input) +
          "</div></header>\n";
  page += ManhattanSection(input, layout) + "\n";
  page += "<div class=\"row\">" + QqSection(input) + "\n" + InteractionMapSection(input, layout) + "</div>\n";
  page += TopPairsSection(input) + "\n";
  // The QQ section needs this guard to avoid an empty row, while InteractionPairsSection returns
  // an empty string by itself when the run has no interaction test.
  if (input.interaction) page += "<div class=\"row\">" + InteractionQqSection(input) + "</div>\n";
  page += InteractionPairsSection(input);
  page += "<footer>Written by pairscreen";
  if (!input.version.empty()) page.append(" ").append(EscapeHtml(input.version));
  page += ".</footer>";
  page += "<div id=\"tooltip\" hidden></div><script>";
  page += kPageScript;
  page += "</script></body></html>\n";
  return page;
}

// The page is rendered in full before a file is opened, so an exception from RenderReportPage
// leaves nothing on disk. A failure up to the rename leaves any earlier page at path as it was.
void WriteReportPage(const ReportInput& input, const std::string& path) {
  const std::string page = RenderReportPage(input);
  const std::string temporary = path + ".tmp";
  // Always throws, so the code after a call to it can rely on the step having succeeded. The errno
  // text is taken before std::remove, which may change errno.
  auto fail = [&](const std::string& name, const char* what) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    throw ReportPageError(name + ": " + what + ": " + reason);
  };
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) fail(temporary, "cannot create the report page");
  const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
  // The file is closed even after a short write, to release the handle. The result counts as well:
  // buffered bytes may reach the disk only now, so a full disk can show up first at the close.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) fail(temporary, "cannot write the report page");
  // The temporary file sits beside the target, in the same directory, because a rename cannot in
  // general cross file systems.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(path, "cannot rename the report page into place");
}

}  // namespace pairscreen
