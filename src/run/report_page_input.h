#pragma once
// What the report page is drawn from, taken from a run's outcome.

#include <cstdint>
#include <string>

#include "report/page/report_input.h"
#include "report/run_log_file.h"
#include "report/run_outcome.h"
#include "screen/record_rule.h"

namespace pairscreen {

struct FollowUpResults;

// The lists asked for: --top N and --top-interaction N (0: not given).
struct RequestedLists {
  std::int64_t top = 0;
  std::int64_t topInteraction = 0;
};

// followUp: the covariate follow-up, if there was one.
ReportInput MakeReportInput(const std::string& prefix, const RunDescription& run, const RecordRule& rule,
                            const RunOutcome& outcome, const RequestedLists& requested,
                            const FollowUpResults* followUp);

// The genomic inflation factors of a run: of the full test and of the interaction test
// (NaN without it), from their sample of tested pairs, and of the marginal test, from
// every SNP.
struct InflationFactors {
  double full;
  double marginal;
  double interaction;
};
InflationFactors RunInflation(const RunOutcome& outcome);

}  // namespace pairscreen
