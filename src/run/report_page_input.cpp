#include "run/report_page_input.h"

#include <cstdlib>
#include <numeric>

#include "core/chi_square.h"
#include "report/page/inflation.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

std::vector<double> MarginalLogP(const RunOutcome& outcome) {
  std::vector<double> logP;
  logP.reserve(outcome.snps.marginal.size());
  for (std::size_t s = 0; s < outcome.snps.marginal.size(); ++s) {
    const std::int32_t* record = outcome.snps.genotypeCounts.data() + kGenotypeCountsSize * s;
    std::int32_t cases[3], controls[3];
    for (int g = 0; g < 3; ++g) {
      cases[g] = record[GenotypeCountPosition(g, 0)];
      controls[g] = record[GenotypeCountPosition(g, 1)];
    }
    logP.push_back(LogUpperTail(outcome.snps.marginal[s], MarginalDegreesOfFreedom(cases, controls)));
  }
  return logP;
}

ReportSnp SnpOf(const SnpLabel& label, double statistic, double logP) {
  ReportSnp snp;
  snp.chr = label.chr == "." ? "" : label.chr;
  snp.id = label.id == "." ? "" : label.id;
  snp.a1 = label.a1 == "." ? "" : label.a1;
  snp.a2 = label.a2 == "." ? "" : label.a2;
  char* end = nullptr;
  const long long pos = std::strtoll(label.pos.c_str(), &end, 10);
  snp.pos = label.pos != "." && end != label.pos.c_str() && *end == '\0' ? pos : -1;
  snp.statistic = statistic;
  snp.logP = logP;
  return snp;
}

}  // namespace

InflationFactors RunInflation(const RunOutcome& outcome) {
  return {InflationFactor(outcome.sampledLogPFull), InflationFactor(MarginalLogP(outcome))};
}

ReportInput MakeReportInput(const std::string& prefix, const RunDescription& run, const RecordRule& rule,
                            const RunOutcome& outcome) {
  ReportInput input;
  input.prefix = prefix;
  input.version = run.version;
  input.commandLine = run.commandLine;
  for (const InputFile& file : outcome.dataset.files) input.inputFiles.push_back(file.name);
  input.samples = outcome.dataset.n;
  input.cases = outcome.dataset.ncase;
  input.controls = outcome.dataset.nctrl;
  input.thresholds.push_back({"marginal gate (pairs of SNPs below)", ThresholdText(rule.marginalGate)});
  if (rule.usesPValues()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", rule.pThreshold);
    input.thresholds.push_back({"p-value threshold (recorded at or below)", text});
  } else {
    input.thresholds.push_back({"partial tests (recorded above)", ThresholdText(rule.partialThreshold)});
    input.thresholds.push_back({"full test (recorded above)", ThresholdText(rule.fullThreshold)});
  }
  input.runSeconds = std::accumulate(run.phaseSeconds.begin(), run.phaseSeconds.end(), 0.0);

  const std::vector<double> marginalLogP = MarginalLogP(outcome);
  for (std::int32_t s = 0; s < outcome.dataset.p; ++s) {
    input.snps.push_back(SnpOf(outcome.dataset.snps.Label(s), outcome.snps.marginal[s], marginalLogP[s]));
  }
  const AssociationList& records = *outcome.records;
  for (std::int32_t r = 0; r < records.count(); ++r) {
    const double* st = records.statistics(r);
    const TopPairs::Entry e =
        MakeTopEntry(records.snpA(r), records.snpB(r), {st[0], st[1], st[2]}, outcome.recordTables[r].data());
    input.recorded.push_back({e.snpA, e.snpB, e.partialA, e.partialB, e.full, e.df.partialA, e.df.partialB, e.df.full,
                              e.logPPartialA, e.logPPartialB, e.logPFull, e.nCase, e.nControl});
  }
  input.sampledLogPFull = outcome.sampledLogPFull;
  input.sampleFraction = outcome.sampleFraction > 0 ? outcome.sampleFraction : 1.0;
  input.pairsTested = outcome.pairsTested;
  return input;
}

}  // namespace pairscreen
