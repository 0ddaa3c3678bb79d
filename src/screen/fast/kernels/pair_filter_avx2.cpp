// The pair filter and the stratified filter's passes built for AVX2 (two ymm registers per eight lanes).

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"
#include "screen/fast/kernels/pair_filter_body.h"
#include "screen/fast/kernels/sample_run_body.h"
#include "screen/fast/kernels/stratum_pass_body.h"

namespace pairscreen::kernels {

std::uint64_t FilterRunAvx2(const FilterRun& run) { return filter_body::FilterRunBody(run); }

std::uint64_t FilterRun3Avx2(const FilterRun3& run) { return filter_body::FilterRun3Body(run); }

std::uint64_t SampleRunAvx2(const std::uint64_t* partnerKeys, std::int32_t partners, std::uint64_t rowKey,
                            std::uint64_t below) {
  return sample_body::SampleRunBody(partnerKeys, partners, rowKey, below);
}

void StratumPassAvx2(const StratumPass& pass, const StratumSums& sums) {
  stratum_body::StratumPassBody<false>(pass, sums);
}

void StratumBoundAvx2(const StratumPass& pass, const StratumSums& sums) {
  stratum_body::StratumPassBody<true>(pass, sums);
}

}  // namespace pairscreen::kernels
