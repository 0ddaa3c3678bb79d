/*
 * Asks the scheduler for the affinity mask first, and the hardware only when that fails.
 */
#include "exec/parallel_for.h"

#include <sched.h>

namespace pairscreen {

int AvailableProcessors() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0.
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace pairscreen
