/*
 * Reads calendar time and narrows differences to 32 bits, negative when the later reading is
 * smaller.
 */
#include "core/run_clock.h"

#include <ctime>

namespace pairscreen {

RunClockReading ReadRunClock() { return static_cast<RunClockReading>(std::time(nullptr)); }

std::int32_t SecondsBetween(RunClockReading earlier, RunClockReading later) {
  return static_cast<std::int32_t>(later - earlier);
}

}  // namespace pairscreen
