#pragma once
// What the report page is drawn from: the run's description, every SNP with its marginal
// test, the recorded pairs and a sample of the full test over all tested pairs. Plain
// values only, so that any engine can fill it without the page knowing how it ran.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pairscreen {

// The natural log of the pair-level Bonferroni value for 5%: 0.05 over the tested pairs.
inline double PairBonferroniLogP(std::int64_t pairsTested) {
  return std::log(0.05) - std::log(static_cast<double>(pairsTested > 0 ? pairsTested : 1));
}

struct ReportSnp {
  std::string chr;       // empty when the input format has no chromosome
  std::string id;        // empty when the input format has no SNP ID
  std::int64_t pos = -1; // base-pair position, -1 when unknown
  double statistic = 0;  // marginal test statistic (printed as MARGINAL_A / MARGINAL_B)
  double logP = 0;       // natural log of the marginal p-value; NaN when there is none
  std::string a1, a2;    // alleles; empty when the input format has none
  std::int64_t idx = -1; // the SNP's row among the input's SNPs (IDX); -1: its index here
};

struct ReportPair {
  std::int32_t idxA = 0, idxB = 0;  // indexes into ReportInput::snps
  double partialA = 0, partialB = 0, full = 0;
  int dfA = 0, dfB = 0, dfFull = 0;
  double logPA = 0, logPB = 0, logPFull = 0;  // natural logs; NaN allowed
  std::int32_t nCase = 0, nCtrl = 0;
  // With the covariate follow-up, when this pair was followed up: the natural logs of its
  // adjusted p-values (NaN where the fit gave none).
  bool adjusted = false;
  double logPAdjA = 0, logPAdjB = 0, logPAdjFull = 0, logPInt = 0, logPAdjInteraction = 0;
  // With --interaction: the test of no three-way interaction.
  double interaction = 0;
  int dfInteraction = 0;
  double logPInteraction = 0;  // natural log
};

// A stratum of a stratified screen, with its samples of each group.
struct ReportStratum {
  std::string name;
  std::int64_t cases = 0, controls = 0;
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
  // A stratified screen: the strata column and file, and each stratum (none: unstratified).
  // Every statistic, the QQ plots and lambda are then conditional on the strata.
  std::string strataColumn, strataFile;
  std::vector<ReportStratum> strata;
  // The filters of the input in the order applied: the option, and what it removed.
  std::vector<ReportThreshold> filters;
  double runSeconds = 0;  // wall-clock time of the run

  bool namedSamples = false;  // a PLINK fileset or a VCF: samples with IDs, as the follow-up needs

  std::vector<ReportSnp> snps;
  // Every recorded pair.
  std::vector<ReportPair> recorded;
  // The first-ranked pairs by full-test p-value among all tested pairs (the run's top
  // list), first-ranked first: the tail of the full test's QQ plot, at their true ranks.
  std::vector<ReportPair> ranked;
  // --top N when it was given (0: not): the first N of `ranked` are that list.
  std::int64_t topRequested = 0;
  // With --interaction: the first-ranked pairs by the interaction's p-value among all
  // tested pairs, first-ranked first (the tail of its QQ plot), and --top-interaction N
  // when it was given (0: not): the first N of `rankedInteraction` are that list.
  bool interaction = false;
  std::vector<ReportPair> rankedInteraction;
  std::int64_t topInteractionRequested = 0;
  // With --covar: the covariates' names (empty list: none chosen), and the counts of the
  // pairs followed up.
  bool followedUp = false;
  std::vector<std::string> covariates;
  std::int64_t followedUpPairs = 0;            // recorded and beyond the records
  std::int64_t followedUpBelowBonferroni = 0;  // of them, with P_FULL below the pair Bonferroni value
  std::int64_t adjustedBelowBonferroni = 0;    // of those, with P_ADJ_FULL below it too
  // Full-test log p of a deterministic sample of the tested pairs, each tested pair taken
  // with probability sampleFraction (0 < sampleFraction <= 1).
  std::vector<double> sampledLogPFull;
  // With --interaction: the interaction's log p of the same sampled pairs.
  std::vector<double> sampledLogPInteraction;
  double sampleFraction = 0;
  std::int64_t pairsTested = 0;
  // The pairs the run scanned when not every pair (--gap, --set-a): what, and how many
  // before the gate (-1: every pair).
  std::string scan;
  std::int64_t scanPairs = -1;
};

}  // namespace pairscreen
