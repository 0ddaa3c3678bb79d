// The pair filter built for AVX2 (two ymm registers per eight lanes).

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_filter_body.h"

namespace pairscreen::kernels {

std::uint64_t FilterRunAvx2(const FilterRun& run) { return filter_body::FilterRunBody(run); }

std::uint64_t FilterRun3Avx2(const FilterRun3& run) { return filter_body::FilterRun3Body(run); }

}  // namespace pairscreen::kernels
