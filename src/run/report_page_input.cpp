/*
 * Turns a run's outcome into the plain input the report page is drawn from. MakeReportInput copies
 * the run's facts, thresholds and filters, then builds the SNP list and the recorded and ranked
 * pairs through small converters. A covariate follow-up is laid over those pairs last, since it
 * matches them by position or by SNP pair. The marginal log p-values are computed by one helper
 * for both the page and the inflation factors.
 */
#include "run/report_page_input.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <numeric>

#include "core/chi_square.h"
#include "report/page/inflation.h"
#include "run/follow_up.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

// The degrees of freedom are asked for SNP by SNP, as they need not be the same for all. The
// result is in SNP order, so index s fits the marginal statistics.
std::vector<double> MarginalLogP(const RunOutcome& outcome) {
  std::vector<double> logP;
  logP.reserve(outcome.snps.marginal.size());
  for (std::size_t s = 0; s < outcome.snps.marginal.size(); ++s) {
    logP.push_back(LogUpperTail(outcome.snps.marginal[s], outcome.snps.DegreesOfFreedom(static_cast<std::int32_t>(s))));
  }
  return logP;
}

// A "." in a label stands for a missing value and becomes an empty string, or -1 for the position.
ReportSnp SnpOf(const SnpLabel& label, double statistic, double logP) {
  ReportSnp snp;
  snp.chr = label.chr == "." ? "" : label.chr;
  snp.id = label.id == "." ? "" : label.id;
  snp.a1 = label.a1 == "." ? "" : label.a1;
  snp.a2 = label.a2 == "." ? "" : label.a2;
  char* end = nullptr;
  const long long pos = std::strtoll(label.pos.c_str(), &end, 10);
  // The whole text must be a number: "123" gives 123, while "12a", "." and an empty text give -1.
  snp.pos = label.pos != "." && end != label.pos.c_str() && *end == '\0' ? pos : -1;
  snp.statistic = statistic;
  snp.logP = logP;
  return snp;
}

// The braces fill ReportPair by position, so its members must keep this order. The interaction's
// log p is computed here from its statistic and degrees of freedom.
ReportPair PairOf(const TopPairs::Entry& e) {
  ReportPair pair{e.snpA, e.snpB, e.partialA, e.partialB, e.full, e.df.partialA, e.df.partialB, e.df.full,
                  e.logPPartialA, e.logPPartialB, e.logPFull, e.nCase, e.nControl};
  pair.interaction = e.interaction;
  pair.dfInteraction = e.dfInteraction;
  pair.logPInteraction = LogUpperTail(e.interaction, e.dfInteraction);
  return pair;
}

void SetAdjusted(ReportPair& pair, const PairFollowup& f) {
  pair.adjusted = true;
  pair.logPAdjA = f.logPPartialA;
  pair.logPAdjB = f.logPPartialB;
  pair.logPAdjFull = f.logPFull;
  pair.logPInt = f.logPInteraction;
  pair.logPAdjInteraction = f.logPAdjustedInteraction;
}

// A NaN is never below, and neither is a value equal to the bound.
bool Below(double logP, double bound) { return !std::isnan(logP) && logP < bound; }

// The adjusted values of every followed-up pair, on the recorded and the first-ranked
// pairs that are among them, and the count of those that keep the Bonferroni value.
void AddFollowUp(ReportInput& input, const RunOutcome& outcome, const FollowUpResults& followUp) {
  input.followedUp = true;
  input.covariates = followUp.covariates;
  // The key is the pair in the order given, so (3, 7) and (7, 3) would be two entries. The
  // pointers refer into followUp and are used only within this call.
  std::map<std::pair<std::int32_t, std::int32_t>, const PairFollowup*> byPair;
  std::vector<std::pair<double, const PairFollowup*>> all;  // unadjusted full log p, adjusted results
  // Results belong to records by position, so input.recorded must already be filled; the shorter
  // list ends the loop.
  for (std::size_t r = 0; r < followUp.recorded.size() && r < input.recorded.size(); ++r) {
    SetAdjusted(input.recorded[r], followUp.recorded[r]);
    byPair[{input.recorded[r].idxA, input.recorded[r].idxB}] = &followUp.recorded[r];
    all.push_back({input.recorded[r].logPFull, &followUp.recorded[r]});
  }
  for (std::size_t i = 0; i < followUp.beyond.size() && i < outcome.followUps.size(); ++i) {
    const TablePair& pair = outcome.followUps[i];
    byPair[{pair.snpA, pair.snpB}] = &followUp.beyond[i];
    // Without beyondTables each pair brings its own single table. Otherwise the tables lie flat,
    // one per stratum for each pair: with 3 strata, pair 2 starts 6 tables in.
    const int strata = followUp.beyondTables.empty() ? 1 : outcome.dataset.tableStrata();
    const std::int32_t* table = followUp.beyondTables.empty()
                                    ? pair.table.data()
                                    : followUp.beyondTables.data() + i * kPairTableSize * static_cast<std::size_t>(strata);
    // The entry is built only for its unadjusted full log p, so the interaction is left out.
    all.push_back({MakeTopEntry(pair.snpA, pair.snpB, pair.statistics, table, false, strata).logPFull, &followUp.beyond[i]});
  }
  // The --top list is followed up too; a pair that is also a record keeps the record's fit.
  for (std::size_t i = 0; i < followUp.top.size() && i < outcome.top.size(); ++i) {
    byPair.try_emplace({outcome.top[i].snpA, outcome.top[i].snpB}, &followUp.top[i]);
  }
  // This list is matched by position and stays out of the map, so its fits do not reach the ranked
  // pairs below.
  for (std::size_t i = 0; i < followUp.topInteraction.size() && i < input.rankedInteraction.size(); ++i) {
    SetAdjusted(input.rankedInteraction[i], followUp.topInteraction[i]);
  }
  // Ranked pairs are found by their SNPs; one without a follow-up result stays unadjusted.
  for (ReportPair& pair : input.ranked) {
    const auto found = byPair.find({pair.idxA, pair.idxB});
    if (found != byPair.end()) SetAdjusted(pair, *found->second);
  }
  // The bound comes from input.pairsTested, which must be set before this call.
  const double bound = PairBonferroniLogP(input.pairsTested);
  input.followedUpPairs = static_cast<std::int64_t>(all.size());
  for (const auto& [logPFull, adjusted] : all) {
    // Only pairs already below the bound unadjusted are counted. With a bound of -20, a pair going
    // from -25 to -18 raises the first count alone, and one going from -18 to -25 raises neither.
    if (!Below(logPFull, bound)) continue;
    ++input.followedUpBelowBonferroni;
    if (Below(adjusted->logPFull, bound)) ++input.adjustedBelowBonferroni;
  }
}

// The inputs whose samples have IDs (a PLINK fileset, a VCF or BCF), which the covariate
// follow-up matches; the text format has none.
bool NamesItsSamples(const Dataset& dataset) {
  // Sample names settle the question; without them the file name's ending decides, and its case
  // matters.
  if (!dataset.samples.empty()) return true;
  const auto endsWith = [](const std::string& name, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the ending.
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  for (const InputFile& file : dataset.files) {
    for (const char* end : {".bed", ".vcf", ".vcf.gz", ".bcf"}) {
      if (endsWith(file.name, end)) return true;
    }
  }
  return false;
}

}  // namespace

InflationFactors RunInflation(const RunOutcome& outcome) {
  return {InflationFactor(outcome.sampledLogPFull), InflationFactor(MarginalLogP(outcome)),
          InflationFactor(outcome.sampledLogPInteraction)};
}

ReportInput MakeReportInput(const std::string& prefix, const RunDescription& run, const RecordRule& rule,
                            const RunOutcome& outcome, const RequestedLists& requested,
                            const FollowUpResults* followUp) {
  ReportInput input;
  input.prefix = prefix;
  input.version = run.version;
  input.commandLine = run.commandLine;
  for (const InputFile& file : outcome.dataset.files) input.inputFiles.push_back(file.name);
  input.namedSamples = NamesItsSamples(outcome.dataset);
  input.samples = outcome.dataset.n;
  input.cases = outcome.dataset.ncase;
  input.controls = outcome.dataset.nctrl;
  if (outcome.dataset.stratified()) {
    input.strataColumn = outcome.dataset.strataColumn;
    // The fileset reader names the strata table last among the input files.
    input.strataFile = outcome.dataset.files.back().name;
    const std::vector<StratumSize> sizes = StratumSizes(outcome.dataset);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      input.strata.push_back({outcome.dataset.strataNames[k], sizes[k].ncase, sizes[k].nctrl});
    }
    input.thresholds.push_back({"marginal gate: a 2-df statistic", "a SNP passes when its p-value is above the gate's"});
  }
  input.thresholds.push_back({"marginal gate (pairs of SNPs below)", ThresholdText(rule.marginalGate)});
  // A threshold given as a p-value is shown as that number, and a rule that derives it from the
  // pairs is shown as the formula. Only otherwise are the statistics' thresholds listed.
  if (rule.usesPValues()) {
    char text[64];
    // Ten significant digits keep small thresholds short: 0.00000005 becomes 5e-08.
    std::snprintf(text, sizeof text, "%.10g", rule.pThreshold);
    input.thresholds.push_back({"p-value threshold (recorded at or below)", text});
  } else if (rule.pValueForPairs) {
    input.thresholds.push_back({"p-value threshold (recorded at or below)", "0.05 / pairs tested"});
  } else {
    input.thresholds.push_back({"partial tests (recorded above)", ThresholdText(rule.partialThreshold)});
    input.thresholds.push_back({"full test (recorded above)", ThresholdText(rule.fullThreshold)});
  }
  for (const FilterCount& filter : outcome.dataset.filters) {
    input.filters.push_back({filter.step, "removed " + std::to_string(filter.removed) + (filter.samples ? " samples, " : " SNPs, ") +
                                              std::to_string(filter.left) + " left"});
  }
  // The 0.0 makes the sum a double; an integer 0 would cut off the fractions at each step.
  input.runSeconds = std::accumulate(run.phaseSeconds.begin(), run.phaseSeconds.end(), 0.0);

  const std::vector<double> marginalLogP = MarginalLogP(outcome);
  for (std::int32_t s = 0; s < outcome.dataset.p; ++s) {
    input.snps.push_back(SnpOf(outcome.dataset.snps.Label(s), outcome.snps.marginal[s], marginalLogP[s]));
    input.snps.back().idx = outcome.dataset.snps.InputRow(s);
  }
  const AssociationList& records = *outcome.records;
  const std::size_t strata = static_cast<std::size_t>(outcome.dataset.tableStrata());
  // Tables lie one per stratum for each record, so with 3 strata record 4 starts at table 12. The
  // outcome must hold the tables of all its records.
  for (std::int32_t r = 0; r < records.count(); ++r) {
    const double* st = records.statistics(r);
    input.recorded.push_back(PairOf(MakeTopEntry(records.snpA(r), records.snpB(r), {st[0], st[1], st[2]},
                                                 outcome.recordTables[static_cast<std::size_t>(r) * strata].data(),
                                                 outcome.interaction, outcome.dataset.tableStrata())));
  }
  for (const TopPairs::Entry& entry : outcome.top) input.ranked.push_back(PairOf(entry));
  input.interaction = outcome.interaction;
  for (const TopPairs::Entry& entry : outcome.topInteraction) input.rankedInteraction.push_back(PairOf(entry));
  input.topRequested = requested.top;
  input.topInteractionRequested = requested.topInteraction;
  input.sampledLogPFull = outcome.sampledLogPFull;
  input.sampledLogPInteraction = outcome.sampledLogPInteraction;
  // A fraction that is not positive is passed on as 1.
  input.sampleFraction = outcome.sampleFraction > 0 ? outcome.sampleFraction : 1.0;
  input.pairsTested = outcome.pairsTested;
  input.scan = outcome.scan.description;
  input.scanPairs = outcome.scanPairs;
  // This comes last because it reads the pair lists and pairsTested set above.
  if (followUp != nullptr) AddFollowUp(input, outcome, *followUp);
  return input;
}

}  // namespace pairscreen
