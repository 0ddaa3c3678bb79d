#pragma once
// The run sequence shared by every program: read the data set's shape, create and fill
// the store, the marginal test, the pair screening over the plan, the result files. The
// parts are chosen by the caller; a phase observer lets a benchmark time each phase.

#include <cstdint>
#include <memory>

#include "formats/dataset.h"
#include "run/counting_engines.h"
#include "screen/association_list.h"
#include "screen/marginal_test.h"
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
  const CountingEngine* counting = nullptr;
  int threads = 1;
  RecordRule rule;
  RunLog* log = nullptr;
  PhaseObserver* observer = nullptr;
  // Screens only the first tiles of the plan when not negative (a benchmark's sample).
  std::int64_t tileLimit = -1;
};

// What a complete run found, for writers beyond the specified files.
struct RunOutcome {
  Dataset dataset;
  SnpResults snps;
  std::unique_ptr<AssociationList> records;
  std::int64_t pairsTested = 0;
  std::int32_t screeningSeconds = 0;
};

// Runs every phase once; throws RunError or std::bad_alloc on failure.
RunOutcome RunScreen(const RunSetup& setup);

// Prints a failure's line on the error stream after what the console already holds.
void ReportFailure(const char* message);

}  // namespace pairscreen
