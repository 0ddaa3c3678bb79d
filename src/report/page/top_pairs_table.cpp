// The recorded pairs of smallest full-test p-value, with the columns of the pairs table.
// Every numeric cell carries its value in data-v for the page's sorting script; p-values
// carry their natural log, since one below 1e-308 is 0 to the script.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "report/page/page_text.h"
#include "report/page/plot_sections.h"

namespace pairscreen {
namespace {

struct Cell {
  std::string text;
  std::string sortValue;  // empty: sorted as text
};

Cell TextCell(const std::string& text) { return {TextOrDot(text), ""}; }

std::string SortNumber(double value) {
  if (std::isnan(value)) return "NaN";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

Cell NumberCell(const std::string& text, double value) { return {text, SortNumber(value)}; }

Cell PositionCell(std::int64_t pos) {
  return {PositionOrDot(pos), pos < 0 ? "NaN" : std::to_string(pos)};
}

Cell CountCell(std::int64_t value) { return {std::to_string(value), std::to_string(value)}; }

Cell StatisticCell(double value) { return NumberCell(FormatStatistic(value), value); }

Cell PValueCell(double logP) { return NumberCell(FormatPValueFromLog(logP), logP); }

constexpr const char* kColumns[] = {
    "#CHR_A",    "ID_A",      "POS_A",        "A1_A",         "A2_A",    "CHR_B",       "ID_B",
    "POS_B",     "A1_B",      "A2_B",         "IDX_A",
    "IDX_B",     "N_CASE",    "N_CTRL",       "MARGINAL_A",   "MARGINAL_B", "PARTIAL_A", "PARTIAL_B",
    "FULL",      "DF_PARTIAL_A", "DF_PARTIAL_B", "DF_FULL", "P_PARTIAL_A", "P_PARTIAL_B", "P_FULL"};
// After P_FULL, with --interaction.
constexpr const char* kInteractionColumns[] = {"INTERACTION", "DF_INTERACTION", "P_INTERACTION"};
// After those, with the covariate follow-up, in the order of the tables (P_ADJ_INTERACTION
// after P_ADJ_FULL with --interaction).
constexpr const char* kAdjustedColumns[] = {"P_ADJ_PARTIAL_A", "P_ADJ_PARTIAL_B", "P_ADJ_FULL"};

// A pair that was not followed up (a --top pair beyond the records) has no adjusted value;
// a fit without one (a separated 1-df model) shows NA, as the tables print it.
Cell AdjustedCell(const ReportPair& pair, double logP) {
  if (!pair.adjusted) return {".", "NaN"};
  return std::isnan(logP) ? Cell{"NA", "NaN"} : PValueCell(logP);
}

std::vector<Cell> RowCells(const ReportInput& input, const ReportPair& pair, bool interaction) {
  const ReportSnp& a = input.snps[static_cast<std::size_t>(pair.idxA)];
  const ReportSnp& b = input.snps[static_cast<std::size_t>(pair.idxB)];
  std::vector<Cell> cells = {TextCell(a.chr),          TextCell(a.id),          PositionCell(a.pos),
          TextCell(a.a1),           TextCell(a.a2),
          TextCell(b.chr),          TextCell(b.id),          PositionCell(b.pos),
          TextCell(b.a1),           TextCell(b.a2),
          CountCell(a.idx >= 0 ? a.idx : pair.idxA), CountCell(b.idx >= 0 ? b.idx : pair.idxB), CountCell(pair.nCase),
          CountCell(pair.nCtrl),    StatisticCell(a.statistic), StatisticCell(b.statistic),
          StatisticCell(pair.partialA), StatisticCell(pair.partialB), StatisticCell(pair.full),
          CountCell(pair.dfA),      CountCell(pair.dfB),     CountCell(pair.dfFull),
          PValueCell(pair.logPA),   PValueCell(pair.logPB),  PValueCell(pair.logPFull)};
  if (interaction) {
    cells.push_back(StatisticCell(pair.interaction));
    cells.push_back(CountCell(pair.dfInteraction));
    cells.push_back(PValueCell(pair.logPInteraction));
  }
  if (input.followedUp) {
    for (const double logP : {pair.logPAdjA, pair.logPAdjB, pair.logPAdjFull}) cells.push_back(AdjustedCell(pair, logP));
    if (interaction) cells.push_back(AdjustedCell(pair, pair.logPAdjInteraction));
    cells.push_back(AdjustedCell(pair, pair.logPInt));
  }
  return cells;
}

// Indexes of the `count` recorded pairs of smallest full-test log p (NaN last), in order.
std::vector<std::size_t> TopPairs(const std::vector<ReportPair>& pairs, std::size_t count) {
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto key = [&](std::size_t i) {
    const double logP = pairs[i].logPFull;
    return std::isnan(logP) ? INFINITY : logP;
  };
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&](std::size_t a, std::size_t b) { return key(a) != key(b) ? key(a) < key(b) : a < b; });
  order.resize(count);
  return order;
}

// A column name that may wrap after its leading parts: "DF_PARTIAL_A" as "DF_" over
// "PARTIAL_A". The 25 columns are wider than a laptop's screen when every header takes
// one line, and most of their cells are far narrower than their names; the final "_A"
// or "_B" stays on the line of the name it belongs to.
std::string WrappableName(const std::string& name) {
  std::string html;
  for (std::size_t i = 0; i < name.size(); ++i) {
    html += EscapeHtml(std::string_view(&name[i], 1));
    const bool beforeSuffix = i + 2 == name.size();
    if (name[i] == '_' && !beforeSuffix) html += "<wbr>";
  }
  return html;
}

std::string HeaderRow(bool adjusted, bool interaction) {
  std::vector<const char*> names(std::begin(kColumns), std::end(kColumns));
  if (interaction) names.insert(names.end(), std::begin(kInteractionColumns), std::end(kInteractionColumns));
  if (adjusted) names.insert(names.end(), std::begin(kAdjustedColumns), std::end(kAdjustedColumns));
  if (adjusted && interaction) names.push_back("P_ADJ_INTERACTION");
  if (adjusted) names.push_back("P_INT");
  std::string row = "<tr>";
  int column = 0;
  for (const char* name : names) {
    row += "<th data-col=\"" + std::to_string(column++) + "\" title=\"sort by " + std::string(name) + "\">" +
           WrappableName(name) + "</th>";
  }
  return row + "</tr>";
}

std::string BodyRow(const ReportInput& input, const ReportPair& pair, bool interaction) {
  std::string row = "<tr class=\"pair-row\">";
  for (const Cell& cell : RowCells(input, pair, interaction)) {
    row += cell.sortValue.empty() ? "<td>" : "<td class=\"num\" data-v=\"" + cell.sortValue + "\">";
    row += EscapeHtml(cell.text) + "</td>";
  }
  return row + "</tr>";
}

// The fields of a SNP that the input format may lack, each with the class that hides its
// columns when no SNP has it (the text format). The cells stay in the page, so that column
// numbers and the script's sorting keep their meaning; only the reader is spared columns
// of dots.
struct OptionalField {
  const char* hidingClass;
  const char* plural;
  bool (*absent)(const ReportSnp&);
};
constexpr OptionalField kOptionalFields[] = {
    {"no-chr", "chromosomes", [](const ReportSnp& snp) { return snp.chr.empty(); }},
    {"no-pos", "positions", [](const ReportSnp& snp) { return snp.pos < 0; }},
    {"no-alleles", "alleles", [](const ReportSnp& snp) { return snp.a1.empty() && snp.a2.empty(); }},
};

std::vector<const OptionalField*> AbsentFields(const std::vector<ReportSnp>& snps) {
  std::vector<const OptionalField*> absent;
  if (snps.empty()) return absent;
  for (const OptionalField& field : kOptionalFields) {
    if (std::all_of(snps.begin(), snps.end(), field.absent)) absent.push_back(&field);
  }
  return absent;
}

std::string HiddenColumns(const std::vector<const OptionalField*>& absent) {
  std::string classes;
  for (const OptionalField* field : absent) classes += std::string(" ") + field->hidingClass;
  return classes;
}

std::string HiddenColumnsNote(const std::vector<const OptionalField*>& absent) {
  if (absent.empty()) return "";
  std::string what;
  for (std::size_t i = 0; i < absent.size(); ++i) {
    what += i == 0 ? "" : i + 1 == absent.size() ? " or " : ", ";
    what += absent[i]->plural;
  }
  return " The data set has no " + what + ": those columns are left out.";
}


// The pairs the table shows and the caption that says which list they are: the --top list
// when one was asked for, else the recorded pairs.
struct ShownPairs {
  std::vector<const ReportPair*> pairs;
  std::string which;
};

ShownPairs FromTopList(const ReportInput& input) {
  ShownPairs shown;
  const std::size_t listed = std::min(static_cast<std::size_t>(input.topRequested), input.ranked.size());
  for (std::size_t i = 0; i < listed && i < kTopPairRows; ++i) shown.pairs.push_back(&input.ranked[i]);
  const std::string count = FormatCount(static_cast<std::int64_t>(listed));
  const std::string list = "the <code>--top " + FormatCount(input.topRequested) +
                           "</code> list (the smallest full-test p-values among all tested pairs, recorded or not)";
  shown.which = shown.pairs.size() == listed
                    ? "All " + count + " pairs of " + list
                    : "The first " + FormatCount(static_cast<std::int64_t>(shown.pairs.size())) + " of the " + count +
                          " pairs of " + list;
  return shown;
}

ShownPairs FromRecorded(const ReportInput& input) {
  ShownPairs shown;
  for (const std::size_t i : TopPairs(input.recorded, kTopPairRows)) shown.pairs.push_back(&input.recorded[i]);
  const std::string recorded = FormatCount(static_cast<std::int64_t>(input.recorded.size()));
  shown.which = shown.pairs.size() == input.recorded.size()
                    ? "All " + recorded + " recorded pairs"
                    : "The " + FormatCount(static_cast<std::int64_t>(shown.pairs.size())) + " of " + recorded +
                          " recorded pairs with the smallest full-test p-value";
  return shown;
}

std::string AdjustedNote(const ReportInput& input) {
  if (!input.followedUp) return "";
  return std::string(input.interaction ? " P_ADJ_PARTIAL_A, P_ADJ_PARTIAL_B, P_ADJ_FULL, P_ADJ_INTERACTION and P_INT"
                                       : " P_ADJ_PARTIAL_A, P_ADJ_PARTIAL_B, P_ADJ_FULL and P_INT") +
         " are the covariate follow-up's "
         "(<code>--covar</code>), as in <code>PREFIX.pairs.tsv</code>; a dot for a pair it did not follow up.";
}

}  // namespace

std::string TopPairsSection(const ReportInput& input) {
  const ShownPairs shown = input.topRequested > 0 ? FromTopList(input) : FromRecorded(input);
  std::string html = "<section id=\"top-pairs\"><h2>Top pairs</h2>";
  if (shown.pairs.empty()) {
    return html + "<p class=\"caption\">" +
           (input.topRequested > 0 ? "No tested pair has a p-value." : "No pairs were recorded.") + "</p></section>";
  }
  const std::vector<const OptionalField*> absent = AbsentFields(input.snps);
  const std::string hidden = HiddenColumns(absent);
  html += "<p class=\"caption\" id=\"top-pairs-list\">" + shown.which + ". Click a column header to sort." +
          HiddenColumnsNote(absent) + AdjustedNote(input) + "</p>";
  html += "<div class=\"table-scroll\"><table id=\"top-table\" class=\"pairs" + hidden + "\"><thead>" +
          HeaderRow(input.followedUp, input.interaction) + "</thead><tbody>";
  for (const ReportPair* pair : shown.pairs) html += BodyRow(input, *pair, input.interaction);
  return html + "</tbody></table></div></section>";
}

std::string InteractionPairsSection(const ReportInput& input) {
  if (!input.interaction) return "";
  std::string html = "<section id=\"interaction-pairs\"><h2>Strongest interactions</h2>";
  if (input.topInteractionRequested <= 0) {
    return html + "<p class=\"caption\">Give <code>--top-interaction N</code> for the N tested pairs of smallest "
                  "P_INTERACTION.</p></section>";
  }
  // The run keeps more for the QQ plot's tail: the table shows the list that was asked for.
  const std::size_t listed =
      std::min(static_cast<std::size_t>(input.topInteractionRequested), input.rankedInteraction.size());
  const std::size_t shown = std::min(listed, kTopPairRows);
  const std::string count = FormatCount(static_cast<std::int64_t>(listed));
  const std::string which = shown == listed
                                ? "All " + count + " pairs"
                                : "The first " + FormatCount(static_cast<std::int64_t>(shown)) + " of the " + count +
                                      " pairs";
  const std::vector<const OptionalField*> absent = AbsentFields(input.snps);
  html += "<p class=\"caption\" id=\"interaction-pairs-list\">" + which +
          " of the <code>--top-interaction</code> list: the smallest p-values of the test of no three-way "
          "interaction (P_INTERACTION) among all tested pairs, as in <code>PREFIX.top-interaction.tsv</code>. "
          "Click a column header to sort." +
          HiddenColumnsNote(absent) + AdjustedNote(input) + "</p>";
  html += "<div class=\"table-scroll\"><table id=\"interaction-table\" class=\"pairs" + HiddenColumns(absent) +
          "\"><thead>" + HeaderRow(input.followedUp, true) + "</thead><tbody>";
  for (std::size_t i = 0; i < shown; ++i) html += BodyRow(input, input.rankedInteraction[i], true);
  return html + "</tbody></table></div></section>";
}

}  // namespace pairscreen
