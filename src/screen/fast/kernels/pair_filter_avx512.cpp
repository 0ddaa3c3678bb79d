// The pair filter built for AVX-512F (one zmm register per eight lanes).

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_filter_body.h"

namespace pairscreen::kernels {

std::uint64_t FilterRunAvx512(const FilterRun& run) { return filter_body::FilterRunBody(run); }

std::uint64_t FilterRun3Avx512(const FilterRun3& run) { return filter_body::FilterRun3Body(run); }

}  // namespace pairscreen::kernels
