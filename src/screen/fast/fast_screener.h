#pragma once
// The fast screener: counting kernels over the plane arena, partners in runs that stay in
// cache while the rows of a band pass over them, the estimated statistics as a filter and
// the literal statistics for every pair the filter cannot rule out.

#include <limits>
#include <memory>
#include <vector>

#include "screen/fast/fast_statistics.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "screen/fast/pair_filter.h"
#include "screen/pair_screener.h"
#include "store/plane_arena.h"

namespace pairscreen {

class FastScreener final : public PairScreener {
 public:
  // Uses the kernel active at construction.
  FastScreener(const PlaneArena& arena, const ScreenInputs& inputs);
  void Screen(const Tile& tile, TileResult& result) const override;
  // Partners counted together against one row (benchmarks replay the same runs).
  std::int32_t runPartners() const { return runPartners_; }

 private:
  const std::int32_t* CountsOf(std::int32_t s) const {
    return in_.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
  }
  // tested: bit b - first set for the partners b that pass the gate with a; topCuts: the
  // top list's cuts for the filter, null without a top list or a filter.
  void ScreenPartners(std::int32_t a, std::int32_t first, std::int32_t end, std::uint64_t tested,
                      const std::int32_t* counts, const PairFilter::DegreeCuts* topCuts,
                      std::vector<PairRecord>& records, TileResult& result) const;
  void ScreenPartnersWithCalls(std::int32_t a, std::int32_t first, std::int32_t end, std::uint64_t tested,
                               const std::int32_t* counts, const PairFilter::DegreeCuts* topCuts,
                               std::vector<PairRecord>& records, TileResult& result) const;
  // The top list's running cuts by degrees of freedom, in the filter's forms.
  PairFilter::DegreeCuts TopCuts() const;
  // The pairs of the deterministic sample among `tested`.
  std::uint64_t SampledOf(std::int32_t a, std::int32_t first, std::uint64_t tested) const;

  bool MayBeWanted(const PairStatistics& estimate, double topCut, const std::int32_t* table) const;
  static void TakeSampledOnly(const std::int32_t* table, std::int32_t ncase, std::int32_t nctrl, std::int32_t n,
                              TileResult& result);
  void Take(std::int32_t a, std::int32_t b, const PairStatistics& statistics, const std::int32_t* table, bool sampled,
            std::vector<PairRecord>& records, TileResult& result) const;

  const PlaneArena& arena_;
  ScreenInputs in_;
  std::unique_ptr<FastPairStatistics> fast_;
  std::unique_ptr<PairFilter> filter_;
  std::vector<double> snpTerms_;
  std::vector<std::uint64_t> sampleKeys_;  // every SNP's PairSamplingKey, when pairs are sampled
  const PairCountKernel& kernel_;
  std::int32_t runPartners_;
  std::vector<SampleRange> sampleRanges_;  // a run's ranges of samples; one: the whole planes
  // Below this no estimate can reach the follow-up threshold (+inf: no follow-up).
  double followUpCut_ = std::numeric_limits<double>::infinity();
};

}  // namespace pairscreen
