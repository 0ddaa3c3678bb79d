#pragma once
// The end of a screen as one whole run prints and writes it, for the run and the merge
// alike: the count line, the records and summary files (when the run writes the
// specified files), the seconds line, the console pushed out.

#include "core/run_log.h"
#include "report/result_files.h"
#include "report/run_outcome.h"

namespace pairscreen {

void WriteScreenEnd(const RunOutcome& outcome, bool writeSpecifiedFiles, RunLog& log, ResultFiles& results);

}  // namespace pairscreen
