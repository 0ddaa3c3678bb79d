#pragma once
// The run's clock: calendar time in whole seconds. Intervals are reported as signed
// 32-bit seconds although the console calls them cputime.

#include <cstdint>

namespace pairscreen {

using RunClockReading = long long;

RunClockReading ReadRunClock();
std::int32_t SecondsBetween(RunClockReading earlier, RunClockReading later);

}  // namespace pairscreen
