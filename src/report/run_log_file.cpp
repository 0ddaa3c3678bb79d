/*
 * Prints a run's log as "name: value" lines in a fixed order: program and inputs, thresholds,
 * counts, then seconds per phase. Most values come straight from the run description, the rule and
 * the outcome; the number of SNPs screened and the Bonferroni thresholds are worked out here.
 * Lines that do not apply to the run are left out.
 */
#include "report/run_log_file.h"

#include <cmath>
#include <cstdio>

#include "core/chi_square.h"

namespace pairscreen {

// A finite value with at most one decimal prints with exactly one: 30 gives tenths of 300, a whole
// number, so "30.0". 0.05 gives 0.5, which is not whole, so "%.10g" prints "0.05". Infinities, NaN
// and magnitudes from 1e15 up also take the second form.
std::string ThresholdText(double value) {
  char text[64];
  const double tenths = value * 10.0;
  if (std::isfinite(value) && tenths == std::floor(tenths) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else {
    std::snprintf(text, sizeof text, "%.10g", value);
  }
  return text;
}

void WriteRunLogFile(OutputFile& file, const RunDescription& run, const RecordRule& rule,
                     const RunOutcome& outcome) {
  const Dataset& dataset = outcome.dataset;
  file.Print("%s %s\n", run.program.c_str(), run.version.c_str());
  file.Print("command line: %s\n", run.commandLine.c_str());
  file.Print("kernel: %s\nthreads: %d\n", run.kernel.c_str(), run.threads);
  if (run.ranks > 0) file.Print("ranks: %d\n", run.ranks);
  for (const InputFile& input : dataset.files) {
    file.Print("input file: %s (%lld bytes)\n", input.name.c_str(), static_cast<long long>(input.bytes));
  }
  file.Print("marginal gate: %s%s\n", ThresholdText(rule.marginalGate).c_str(),
             rule.pValueForPairs ? " (a 2-df statistic: a SNP passes when its marginal p-value is above its p-value)" : "");
  if (rule.usesPValues()) {
    file.Print("p-value threshold: %.10g\n", rule.pThreshold);
  } else if (rule.pValueForPairs) {
    // With no pair tested there is nothing to divide 0.05 by, so the line is omitted; a million
    // pairs would print 5e-08.
    if (outcome.pairsTested > 0) {
      file.Print("p-value threshold: %.10g (0.05 / pairs tested)\n",
                 BonferroniThreshold(static_cast<double>(outcome.pairsTested)));
    }
  } else {
    file.Print("partial threshold: %s\nfull threshold: %s\n", ThresholdText(rule.partialThreshold).c_str(),
               ThresholdText(rule.fullThreshold).c_str());
  }
  if (rule.testsInteraction()) {
    // NaN marks an interaction threshold that was not set, and the one derived from the pairs
    // tested stands in for it.
    if (!std::isnan(rule.interactionP)) {
      file.Print("interaction p-value threshold: %.10g\n", rule.interactionP);
    } else if (outcome.pairsTested > 0) {
      file.Print("interaction p-value threshold: %.10g (0.05 / pairs tested)\n",
                 BonferroniThreshold(static_cast<double>(outcome.pairsTested)));
    }
  }
  std::int64_t screened = 0;
  // Applies the rule's gate again to the gate values, which are the ones the SNP table's SCREENED
  // column tests too.
  for (const double marginal : outcome.snps.gateValues()) screened += rule.PassesGate(marginal) ? 1 : 0;
  file.Print("samples: %d\ncases: %d\ncontrols: %d\nSNPs: %d\nSNPs screened: %lld\n", dataset.n, dataset.ncase,
             dataset.nctrl, dataset.p, static_cast<long long>(screened));
  // A scan of zero pairs still gets its line; only a negative count leaves it out.
  if (outcome.scanPairs >= 0) {
    file.Print("pairs scanned: %s; %lld pairs\n", outcome.scan.description.c_str(),
               static_cast<long long>(outcome.scanPairs));
  }
  file.Print("pairs tested: %lld\npairs recorded: %d\n", static_cast<long long>(outcome.pairsTested),
             outcome.records ? outcome.records->count() : 0);
  if (outcome.pairsTested > 0) {
    file.Print("Bonferroni 5%% p-value for the pairs tested: %.4g\n",
               BonferroniThreshold(static_cast<double>(outcome.pairsTested)));
  } else {
    file.Print("Bonferroni 5%% p-value for the pairs tested: none (no pair was tested)\n");
  }
  for (const std::string& line : run.extraLines) file.Print("%s\n", line.c_str());
  // Matched to phaseSeconds by position, so a phase added there needs its name here at the same
  // index.
  static const char* const kPhaseNames[] = {"reading the shape", "loading", "marginal test", "screening", "writing"};
  for (std::size_t phase = 0; phase < run.phaseSeconds.size(); ++phase) {
    file.Print("seconds %s: %.3f\n", kPhaseNames[phase], run.phaseSeconds[phase]);
  }
  for (const auto& [name, seconds] : run.laterPhases) file.Print("seconds %s: %.3f\n", name.c_str(), seconds);
}

}  // namespace pairscreen
