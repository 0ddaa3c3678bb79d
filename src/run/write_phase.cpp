/*
 * Finishes a screen on the log and, when asked, in the result files; outcome.records is
 * dereferenced for the count either way, so it must be set.
 */
#include "run/write_phase.h"

namespace pairscreen {

void WriteScreenEnd(const RunOutcome& outcome, bool writeSpecifiedFiles, RunLog& log, ResultFiles& results) {
  log.AssociationCount(outcome.records->count());
  if (writeSpecifiedFiles) {
    results.WriteRecords(*outcome.records, outcome.snps.marginal.data());
    results.WriteSummary(outcome.dataset.n, outcome.dataset.p, outcome.screeningSeconds);
  }
  log.ScreenSeconds(outcome.screeningSeconds);
  log.Flush();
}

}  // namespace pairscreen
