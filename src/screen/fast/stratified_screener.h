#pragma once
// The screener of a stratified screen: each stratum's cases and controls are groups of
// their own (store/stratified_store.h), every pair's table is one table per stratum,
// counted by the same kernels over each stratum's arena, and every statistic is the sum
// of the strata's own (core/stratified_statistics.h). Records go by the p-value rule.

#include <algorithm>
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
  // Stratum after stratum, each SNP's entry at TermIndex(s, k) of every stratum's
  // PaddedSnps(): its term, its GenotypesOfBothGroups, and (six arrays a stratum) positions
  // 3 to 8 of its record, so that the filter reads a run's partners as whole vectors.
  std::vector<double> snpTerms_;
  std::vector<std::uint8_t> bothGroups_;
  std::vector<std::int32_t> recordColumns_;
  // The SNPs and the vector's worth of entries the filter may read beyond the last.
  std::size_t PaddedSnps() const { return static_cast<std::size_t>(std::max(in_.p, 0)) + 8; }
  std::size_t TermIndex(std::int32_t s, int k) const {
    return static_cast<std::size_t>(k) * PaddedSnps() + static_cast<std::size_t>(s);
  }
  const std::int32_t* ColumnsOf(int k, std::int32_t s) const {
    return recordColumns_.data() + 6 * static_cast<std::size_t>(k) * PaddedSnps() + static_cast<std::size_t>(s);
  }
};

}  // namespace pairscreen
