#pragma once
// The screener of a stratified screen: each stratum's cases and controls are groups of
// their own (store/stratified_store.h), every pair's table is one table per stratum,
// counted by the same kernels over each stratum's arena, and every statistic is the sum
// of the strata's own (core/stratified_statistics.h). Records go by the p-value rule.

#include <memory>
#include <utility>
#include <vector>

#include "screen/fast/fast_statistics.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "screen/fast/stratified_filter.h"
#include "screen/pair_screener.h"
#include "store/stratified_store.h"

namespace pairscreen {

class StratifiedScreener final : public PairScreener {
 public:
  // Uses the kernel active at construction. inputs.marginal holds the gate's values.
  StratifiedScreener(const StratifiedStore& store, const ScreenInputs& inputs);
  void Screen(const Tile& tile, TileResult& result) const override;

 private:
  // Each stratum's GenotypeCounts record of SNP s.
  const std::int32_t* CountsOf(int stratum, std::int32_t s) const {
    return stratumCounts_[static_cast<std::size_t>(stratum)].data() + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
  }
  // Counts the run of partners [first, end) against a, every stratum's.
  void CountRun(std::int32_t a, std::int32_t first, std::int32_t end, std::vector<std::int32_t>& counts) const;
  // The strata of a's run that can add to a statistic, as the filter and TablesOf read them.
  void StrataOfRun(std::int32_t a, std::int32_t first, const std::vector<std::int32_t>& counts,
                   std::vector<StratumRun>& runs) const;
  // The tables of partner `bit` of the run, stratum after stratum (every stratum's).
  void TablesOf(std::int32_t a, std::int32_t b, int bit, const std::vector<std::int32_t>& counts,
                std::int32_t* tables) const;
  // The top lists' running cuts on the full statistic, read once per run of partners.
  StratifiedFilter::TopCuts CutsNow() const;
  // (a, b), or (b, a) with every stratum's table transposed when the data set has b first.
  std::pair<std::int32_t, std::int32_t> AsTheDataSetOrders(std::int32_t a, std::int32_t b, std::int32_t* tables) const;
  void TakeSampledOnly(const std::int32_t* tables, TileResult& result) const;
  void Take(std::int32_t a, std::int32_t b, const std::int32_t* tables, bool sampled,
            std::vector<PairRecord>& records, TileResult& result) const;

  const StratifiedStore& store_;
  ScreenInputs in_;
  const PairCountKernel& kernel_;
  int strata_;
  std::vector<std::vector<std::int32_t>> stratumCounts_;
  std::vector<std::uint64_t> sampleKeys_;
  // The estimate behind the filter and the filter (null: no filter).
  std::unique_ptr<FastPairStatistics> fast_;
  std::unique_ptr<StratifiedFilter> filter_;
  // Per stratum of complete data: its own estimate and every SNP's term and genotypes held
  // by both groups (null: the stratum's tables are estimated from their own margins).
  std::vector<std::unique_ptr<FastPairStatistics>> ownEstimates_;
  std::vector<double> snpTerms_;  // SNP s's term of stratum k at TermIndex(s, k): a SNP's strata together
  std::vector<std::uint8_t> bothGroups_;  // GenotypesOfBothGroups, at TermIndex(s, k)
  std::size_t TermIndex(std::int32_t s, int k) const {
    return static_cast<std::size_t>(s) * static_cast<std::size_t>(strata_) + static_cast<std::size_t>(k);
  }
};

}  // namespace pairscreen
