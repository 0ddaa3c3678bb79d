#pragma once
// The run sequence shared by every program: read the data set's shape, create and fill
// the store, the marginal test, the pair screening over the plan, the result files. The
// parts are chosen by the caller; a phase observer lets a benchmark time each phase.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/top_pairs.h"

#include "formats/dataset.h"
#include "run/counting_engines.h"
#include "screen/association_list.h"
#include "screen/marginal_association.h"
#include "report/console_log.h"
#include "report/result_files.h"
#include "report/run_outcome.h"
#include "run/pair_scope.h"
#include "run/run_role.h"
#include "screen/record_rule.h"

namespace pairscreen {

class RunLog;

enum class Phase { kShape, kLoad, kMarginal, kScreen, kWrite };
constexpr int kPhaseCount = 5;

class PhaseObserver {
 public:
  virtual ~PhaseObserver() = default;
  virtual void Started(Phase) {}
  virtual void Finished(Phase) {}
};

struct RunSetup {
  DatasetReader* reader = nullptr;
  // Checks what the run needs of the data set's shape (its samples, say) before anything is
  // loaded; throws RunError to refuse it.
  std::function<void(const Dataset&)> checkShape;
  const CountingEngine* counting = nullptr;
  int threads = 1;
  RecordRule rule;
  RunLog* log = nullptr;
  PhaseObserver* observer = nullptr;
  // Screens only the first tiles of the plan when not negative (a benchmark's sample).
  std::int64_t tileLimit = -1;
  // The three result files; a run under other rules than the built-in ones has no place
  // for its records in them.
  bool writeSpecifiedFiles = true;
  // Keeps each recorded pair's table, for the named tables.
  bool keepRecordTables = false;
  // Keeps the pairs with the smallest full-test p-values, recorded or not: this many, or
  // with a sample as many as the report page's QQ tail needs (run/page_top.h).
  std::size_t topPairs = 0;
  // Keeps the pairs with the smallest interaction p-values (with the interaction test).
  std::size_t topInteraction = 0;
  // Draws a progress line on standard error while pairs are screened.
  bool progress = false;
  // Samples about this many tested pairs for their full-test p-value (0: none).
  double samplePairs = 0;
  // Keeps the pairs with a p-value at most this for the follow-up too (NaN: none).
  double followUpP = std::numeric_limits<double>::quiet_NaN();
  // When set, receives the filled store (for a follow-up of the hits).
  std::unique_ptr<GenotypeStore>* keptStore = nullptr;
  // When set, the result files are written into it, for the caller to rename into place
  // together with its own files; otherwise the run commits them at its end.
  ResultFiles* results = nullptr;
  // What this process does (run/run_role.h): by default the whole plan, no checkpoint.
  // Only a role that writes results writes the specified files.
  RunRole role;
  // Where a role's console lines go when it keeps them (a shard's reading lines).
  LineSink* consoleLines = &StandardStreams();
  // Which pairs are tested: every pair by default.
  PairScope scope;
};


// Runs every phase once; throws RunError or std::bad_alloc on failure.
RunOutcome RunScreen(const RunSetup& setup);

}  // namespace pairscreen
