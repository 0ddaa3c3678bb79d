#pragma once
// What the report page is drawn from: the run's description, every SNP with its marginal
// test, the recorded pairs and a sample of the full test over all tested pairs. Plain
// values only, so that any engine can fill it without the page knowing how it ran.

#include <cstdint>
#include <string>
#include <vector>

namespace pairscreen {

struct ReportSnp {
  std::string chr;       // empty when the input format has no chromosome
  std::string id;        // empty when the input format has no SNP ID
  std::int64_t pos = -1; // base-pair position, -1 when unknown
  double statistic = 0;  // marginal test statistic (printed as MARGINAL_A / MARGINAL_B)
  double logP = 0;       // natural log of the marginal p-value; NaN when there is none
  std::string a1, a2;    // alleles; empty when the input format has none
};

struct ReportPair {
  std::int32_t idxA = 0, idxB = 0;  // indexes into ReportInput::snps
  double partialA = 0, partialB = 0, full = 0;
  int dfA = 0, dfB = 0, dfFull = 0;
  double logPA = 0, logPB = 0, logPFull = 0;  // natural logs; NaN allowed
  std::int32_t nCase = 0, nCtrl = 0;
};

// One line of the header's threshold list, e.g. {"full test recorded above", "60"}.
struct ReportThreshold {
  std::string name;
  std::string value;
};

struct ReportInput {
  std::string prefix;                   // the run's output prefix, shown in the title
  std::string version;                  // the program's version
  std::string commandLine;              // shown when not empty
  std::vector<std::string> inputFiles;  // the data set's files
  std::int64_t samples = 0, cases = 0, controls = 0;
  std::vector<ReportThreshold> thresholds;
  double runSeconds = 0;  // wall-clock time of the run

  std::vector<ReportSnp> snps;
  // Every recorded pair: they are the tail of the full test's QQ plot, so the plot is
  // right only when none is left out.
  std::vector<ReportPair> recorded;
  // Full-test log p of a deterministic sample of the tested pairs, each tested pair taken
  // with probability sampleFraction (0 < sampleFraction <= 1).
  std::vector<double> sampledLogPFull;
  double sampleFraction = 0;
  std::int64_t pairsTested = 0;
};

}  // namespace pairscreen
