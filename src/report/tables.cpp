/*
 * Writes the tab-separated pair tables and the SNP table from a RunOutcome, building each row as
 * one string before printing it. The pair tables share WriteHeader and WritePairRow, whose columns
 * must stay in the same order: the common ones, then interaction, then adjusted. Recorded and
 * follow-up pairs are first turned into entries by MakeTopEntry from their statistics and count
 * tables, while the top lists already hold entries. The SNP table has a header and row code of its
 * own.
 */
#include "report/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/chi_square.h"
#include "core/table_format.h"
#include "screen/top_collector.h"

namespace pairscreen {

// The closing line feed matters: WriteHeader overwrites it with a tab when more columns follow. A
// column added here needs its Field call at the same place in WritePairRow.
const char* const kPairTableHeader =
    "#CHR_A\tID_A\tPOS_A\tA1_A\tA2_A\tCHR_B\tID_B\tPOS_B\tA1_B\tA2_B\tIDX_A\tIDX_B\tN_CASE\tN_CTRL\tMARGINAL_A\tMARGINAL_B\t"
    "PARTIAL_A\tPARTIAL_B\tFULL\tDF_PARTIAL_A\tDF_PARTIAL_B\tDF_FULL\tP_PARTIAL_A\tP_PARTIAL_B\tP_FULL\n";

namespace {

// Every field leaves a tab behind it, including the last, which EndLine then turns into the line
// feed.
void Field(std::string& line, const std::string& text) {
  line += text;
  line += '\t';
}

// Neither extra header has a tab or line feed at its ends; WriteHeader supplies both.
const char kAdjustedHeader[] =
    "N_ADJ\tADJ_PARTIAL_A\tADJ_PARTIAL_B\tADJ_FULL\tADJ_INTERACTION\t"
    "DF_ADJ_PARTIAL_A\tDF_ADJ_PARTIAL_B\tDF_ADJ_FULL\tDF_ADJ_INTERACTION\t"
    "P_ADJ_PARTIAL_A\tP_ADJ_PARTIAL_B\tP_ADJ_FULL\tP_ADJ_INTERACTION\tINT_OR\tINT_SE\tP_INT\tADJ_NOTE";

const char kInteractionHeader[] = "INTERACTION\tDF_INTERACTION\tP_INTERACTION";

// A fitted value, or NA where the fit gave none.
std::string Adjusted(double value) { return std::isnan(value) ? "NA" : FormatStatistic(value); }
// Takes the logarithm of the p-value, as FormatPValue does, not the p-value itself.
std::string AdjustedP(double logP) { return std::isnan(logP) ? "NA" : FormatPValue(logP); }
std::string AdjustedRatio(double value) {
  if (std::isnan(value)) return "NA";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Appends one field per column of kAdjustedHeader, in its order. Two similar sources are easy to
// swap: P_ADJ_INTERACTION comes from logPAdjustedInteraction, and P_INT, after the odds ratio and
// its standard error, from logPInteraction.
void AddAdjustedFields(std::string& line, const AdjustedPair& f) {
  Field(line, std::to_string(f.nAdjusted));
  Field(line, Adjusted(f.partialA));
  Field(line, Adjusted(f.partialB));
  Field(line, Adjusted(f.full));
  Field(line, Adjusted(f.interaction));
  Field(line, std::to_string(f.dfPartialA));
  Field(line, std::to_string(f.dfPartialB));
  Field(line, std::to_string(f.dfFull));
  Field(line, std::to_string(f.dfInteraction));
  Field(line, AdjustedP(f.logPPartialA));
  Field(line, AdjustedP(f.logPPartialB));
  Field(line, AdjustedP(f.logPFull));
  Field(line, AdjustedP(f.logPAdjustedInteraction));
  Field(line, AdjustedRatio(f.interactionOddsRatio));
  Field(line, AdjustedRatio(f.interactionStandardError));
  Field(line, AdjustedP(f.logPInteraction));
  // Tabs or line ends in a reason would break the table.
  std::string note = f.note;
  for (char& c : note) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  Field(line, note);
}

// Each optional block replaces the line feed at the end with a tab, adds its names and closes the
// line again, so either block works alone and both together give interaction before adjusted.
void WriteHeader(OutputFile& file, bool adjusted, bool interaction) {
  std::string header(kPairTableHeader);
  if (interaction) {
    header.back() = '\t';
    header += kInteractionHeader;
    header += '\n';
  }
  if (adjusted) {
    header.back() = '\t';
    header += kAdjustedHeader;
    header += '\n';
  }
  file.PrintRaw(header.data(), header.size());
}

// The line must end in the tab of its last Field call. An empty last field, such as an empty note,
// still leaves that tab, so the column count holds.
void EndLine(std::string& line, OutputFile& file) {
  line.back() = '\n';
  file.PrintRaw(line.data(), line.size());
}

// One row of a pair table from the pair's entry (its statistics, p-values and sizes).
void WritePairRow(OutputFile& file, const RunOutcome& outcome, const TopPairs::Entry& e,
                  const AdjustedPair* adjusted = nullptr) {
  const SnpLabel a = outcome.dataset.snps.Label(e.snpA);
  const SnpLabel b = outcome.dataset.snps.Label(e.snpB);
  std::string line;
  for (const std::string& text : {a.chr, a.id, a.pos, a.a1, a.a2, b.chr, b.id, b.pos, b.a1, b.a2}) Field(line, text);
  // The IDX columns show the SNP's row in the input, while e.snpA and e.snpB index the data set's
  // arrays.
  Field(line, std::to_string(outcome.dataset.snps.InputRow(e.snpA)));
  Field(line, std::to_string(outcome.dataset.snps.InputRow(e.snpB)));
  Field(line, std::to_string(e.nCase));
  Field(line, std::to_string(e.nControl));
  Field(line, FormatStatistic(outcome.snps.marginal[e.snpA]));
  Field(line, FormatStatistic(outcome.snps.marginal[e.snpB]));
  Field(line, FormatStatistic(e.partialA));
  Field(line, FormatStatistic(e.partialB));
  Field(line, FormatStatistic(e.full));
  Field(line, std::to_string(e.df.partialA));
  Field(line, std::to_string(e.df.partialB));
  Field(line, std::to_string(e.df.full));
  Field(line, FormatPValue(e.logPPartialA));
  Field(line, FormatPValue(e.logPPartialB));
  Field(line, FormatPValue(e.logPFull));
  // The same flag is passed to WriteHeader, which keeps these three fields in step with their
  // column names.
  if (outcome.interaction) {
    Field(line, FormatStatistic(e.interaction));
    Field(line, std::to_string(e.dfInteraction));
    // The entry carries log p-values for the other tests, but this one is computed here from the
    // statistic and its degrees of freedom.
    Field(line, FormatPValue(LogUpperTail(e.interaction, e.dfInteraction)));
  }
  if (adjusted != nullptr) AddAdjustedFields(line, *adjusted);
  EndLine(line, file);
}

// The minor-allele-style frequency of the allele counted by code 2, among called samples.
std::string AlleleFrequency(const std::int32_t counts[3]) {
  // Widening the first count makes the whole sum 64-bit.
  const std::int64_t called = static_cast<std::int64_t>(counts[0]) + counts[1] + counts[2];
  if (called == 0) return "NA";
  char text[64];
  // Each called sample has two allele copies, of which code 1 contributes one and code 2 two.
  // Counts of 50, 40 and 10 give (40 + 20) / 200, printed as 0.300000.
  std::snprintf(text, sizeof text, "%.6f",
                static_cast<double>(counts[1] + 2 * static_cast<std::int64_t>(counts[2])) / (2.0 * static_cast<double>(called)));
  return text;
}

// The frequency of the rarer allele among every called sample, cases and controls.
std::string MinorAlleleFrequency(const std::int32_t cases[3], const std::int32_t controls[3]) {
  const std::int64_t called = static_cast<std::int64_t>(cases[0]) + cases[1] + cases[2] + controls[0] + controls[1] +
                              controls[2];
  if (called == 0) return "NA";
  // Counts copies of one allele over both groups; the other allele has the remaining copies, and
  // the smaller number is the minor one. Cases 10, 20, 70 and controls 20, 30, 50 give 290 of 400
  // copies, so min(290, 110) / 400 prints 0.275000.
  const std::int64_t a2 = static_cast<std::int64_t>(cases[1]) + controls[1] + 2 * (static_cast<std::int64_t>(cases[2]) + controls[2]);
  const std::int64_t copies = 2 * called;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(std::min(a2, copies - a2)) / static_cast<double>(copies));
  return text;
}

// The fraction of the samples without a call.
std::string MissingFraction(std::int64_t called, std::int64_t samples) {
  char text[64];
  // Zero samples print 0.000000 instead of dividing by zero.
  std::snprintf(text, sizeof text, "%.6f",
                samples == 0 ? 0.0 : static_cast<double>(samples - called) / static_cast<double>(samples));
  return text;
}

}  // namespace

// Needs outcome.records to be set and recordTables to have been kept, since each row's entry is
// rebuilt from its count tables.
void WritePairTable(OutputFile& file, const RunOutcome& outcome, const std::vector<AdjustedPair>* adjusted) {
  WriteHeader(file, adjusted != nullptr, outcome.interaction);
  const AssociationList& records = *outcome.records;
  // recordTables holds this many consecutive tables per record, so record r starts at r * strata:
  // with 3 strata, record 2 starts at table 6.
  const std::size_t strata = static_cast<std::size_t>(outcome.dataset.tableStrata());
  for (std::int32_t r = 0; r < records.count(); ++r) {
    const double* s = records.statistics(r);
    const PairStatistics statistics{s[0], s[1], s[2]};
    WritePairRow(file, outcome,
                 MakeTopEntry(records.snpA(r), records.snpB(r), statistics,
                              outcome.recordTables[static_cast<std::size_t>(r) * strata].data(), outcome.interaction,
                              outcome.dataset.tableStrata()),
                 adjusted != nullptr ? &(*adjusted)[r] : nullptr);
  }
}

void WriteFollowUpTable(OutputFile& file, const RunOutcome& outcome, const std::vector<AdjustedPair>& adjusted,
                        const std::vector<std::int32_t>& strataTables) {
  // The adjusted columns are always present here, so `adjusted` needs an entry for every follow-up
  // pair, at the same index.
  WriteHeader(file, true, outcome.interaction);
  // Without strata tables the pair's own single table is used, and MakeTopEntry must then be told
  // 1 whatever the data set's strata.
  const int strata = strataTables.empty() ? 1 : outcome.dataset.tableStrata();
  for (std::size_t i = 0; i < outcome.followUps.size(); ++i) {
    const TablePair& pair = outcome.followUps[i];
    // strataTables is one flat array of cells: with 2 strata, pair 3 starts 6 tables in, at cell 6
    // * kPairTableSize.
    const std::int32_t* table =
        strataTables.empty() ? pair.table.data() : strataTables.data() + i * kPairTableSize * static_cast<std::size_t>(strata);
    WritePairRow(file, outcome, MakeTopEntry(pair.snpA, pair.snpB, pair.statistics, table, outcome.interaction, strata),
                 &adjusted[i]);
  }
}

void WriteTopTable(OutputFile& file, const RunOutcome& outcome, std::size_t count,
                   const std::vector<AdjustedPair>* adjusted) {
  WriteHeader(file, adjusted != nullptr, outcome.interaction);
  // A count beyond the kept pairs just writes them all, and `adjusted` is read only up to the same
  // bound.
  for (std::size_t i = 0; i < std::min(count, outcome.top.size()); ++i) {
    WritePairRow(file, outcome, outcome.top[i], adjusted != nullptr ? &(*adjusted)[i] : nullptr);
  }
}

// Here `adjusted` follows the order of topInteraction, so the follow-ups given to WriteTopTable
// cannot be reused for it.
void WriteTopInteractionTable(OutputFile& file, const RunOutcome& outcome, std::size_t count,
                              const std::vector<AdjustedPair>* adjusted) {
  WriteHeader(file, adjusted != nullptr, outcome.interaction);
  for (std::size_t i = 0; i < std::min(count, outcome.topInteraction.size()); ++i) {
    WritePairRow(file, outcome, outcome.topInteraction[i], adjusted != nullptr ? &(*adjusted)[i] : nullptr);
  }
}

void WriteSnpTable(OutputFile& file, const RunOutcome& outcome, const RecordRule& rule) {
  const char header[] = "#CHR\tID\tPOS\tA1\tA2\tIDX\tN_CASE\tN_CTRL\tFREQ_CASE\tFREQ_CTRL\tMAF\tF_MISS\tMARGINAL\tDF\tP\tSCREENED\n";
  // The size is that of the array less its terminator; it would be wrong if `header` became a
  // pointer.
  file.PrintRaw(header, sizeof header - 1);
  for (std::int32_t s = 0; s < outcome.dataset.p; ++s) {
    // The counts of all SNPs lie in one array, a fixed-size record each; the offset is computed in
    // 64 bits so that it cannot overflow for many SNPs.
    const std::int32_t* record = outcome.snps.genotypeCounts.data() + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
    std::int32_t cases[3], controls[3];
    for (int g = 0; g < 3; ++g) {
      // Group 0 is the cases and group 1 the controls.
      cases[g] = record[GenotypeCountPosition(g, 0)];
      controls[g] = record[GenotypeCountPosition(g, 1)];
    }
    const double marginal = outcome.snps.marginal[s];
    const int df = outcome.snps.DegreesOfFreedom(s);
    const SnpLabel label = outcome.dataset.snps.Label(s);
    std::string line;
    for (const std::string& text : {label.chr, label.id, label.pos, label.a1, label.a2}) Field(line, text);
    Field(line, std::to_string(outcome.dataset.snps.InputRow(s)));
    const std::int32_t casesCalled = cases[0] + cases[1] + cases[2];
    const std::int32_t controlsCalled = controls[0] + controls[1] + controls[2];
    Field(line, std::to_string(casesCalled));
    Field(line, std::to_string(controlsCalled));
    Field(line, AlleleFrequency(cases));
    Field(line, AlleleFrequency(controls));
    Field(line, MinorAlleleFrequency(cases, controls));
    // The denominator is every sample of the data set, so those without a call are what the two
    // called counts leave over.
    Field(line, MissingFraction(static_cast<std::int64_t>(casesCalled) + controlsCalled, outcome.dataset.n));
    Field(line, FormatStatistic(marginal));
    Field(line, std::to_string(df));
    Field(line, FormatPValue(LogUpperTail(marginal, df)));
    // Tests the SNP's gate value, not the statistic printed under MARGINAL.
    Field(line, rule.PassesGate(outcome.snps.gateValues()[static_cast<std::size_t>(s)]) ? "1" : "0");
    EndLine(line, file);
  }
}

}  // namespace pairscreen
