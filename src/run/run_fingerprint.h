#pragma once
// A text naming the run's inputs (names, sizes, modification times), its settings and its
// plan: equal for runs that screen the same pairs the same way. Shards of one run and a
// checkpoint and the run that resumes from it must share it.

#include <string>

#include "formats/dataset.h"
#include "screen/pair_scan.h"

namespace pairscreen {

struct RunSetup;

// `formatSettings`: the reader's options that shape the data set (format, phenotype
// column); `parts`: the shards or ranks the plan is split into; `scan`: the pairs scanned.
std::string RunFingerprint(const Dataset& dataset, const RunSetup& setup, const std::string& formatSettings,
                           int parts, const PairScan& scan);

}  // namespace pairscreen
