// The pair filter built for the baseline instruction set, so that a filter is always available.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_filter_body.h"

namespace pairscreen::kernels {

std::uint64_t FilterRunGeneric(const FilterRun& run) { return filter_body::FilterRunBody(run); }

std::uint64_t FilterRun3Generic(const FilterRun3& run) { return filter_body::FilterRun3Body(run); }

}  // namespace pairscreen::kernels
