#pragma once
// The fast screener: counting kernels over the plane arena, partners in runs that stay in
// cache while the rows of a band pass over them, the estimated statistics as a filter and
// the literal statistics for every pair the filter cannot rule out.

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/interaction_statistic.h"
#include "screen/fast/fast_statistics.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "screen/fast/pair_filter.h"
#include "screen/interaction_bound.h"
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
  // The ranges of samples a run is counted over (one: the whole planes).
  const std::vector<SampleRange>& sampleRanges() const { return sampleRanges_; }

 private:
  const std::int32_t* CountsOf(std::int32_t s) const {
    return in_.genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
  }
  // The interaction's cuts for one run of partners: its level's, lowered to its top list's
  // running cuts; the filter's cuts on the full statistic that keep every pair they may
  // want; the top list's log p cut (NaN: no such list).
  struct InteractionRun {
    std::optional<InteractionCut> cut;
    std::array<double, PairFilter::kDegrees> fullCuts{};
    double topLogPCut = std::numeric_limits<double>::quiet_NaN();
  };
  InteractionRun InteractionNow() const;
  // tested: bit b - first set for the partners b that pass the gate with a; topCuts: the
  // filter's cuts by degrees of freedom, null without a filter or such cuts.
  void ScreenPartners(std::int32_t a, std::int32_t first, std::int32_t end, std::uint64_t tested,
                      const std::int32_t* counts, const PairFilter::DegreeCuts* topCuts,
                      const InteractionRun& interaction, std::vector<PairRecord>& records, TileResult& result) const;
  void ScreenPartnersWithCalls(std::int32_t a, std::int32_t first, std::int32_t end, std::uint64_t tested,
                               const std::int32_t* counts, const PairFilter::DegreeCuts* topCuts,
                               const InteractionRun& interaction, std::vector<PairRecord>& records,
                               TileResult& result) const;
  // The filter's cuts by degrees of freedom, in its forms: the top list's running cuts,
  // the interaction's, or the lower of both.
  PairFilter::DegreeCuts DegreeCutsNow(const InteractionRun& interaction) const;
  // The interaction bound's verdict for a pair's table: it may meet the interaction's cut.
  static bool InteractionMayMeet(const InteractionRun& interaction, const std::int32_t* table) {
    return interaction.cut && interaction.cut->MayMeet(table);
  }
  // The same, first ruling out the pairs whose estimated full statistic is too small.
  bool InteractionMayMeet(const InteractionRun& interaction, const PairStatistics& estimate,
                          const std::int32_t* table) const;
  // False when no row of the tile or no partner passes the gate.
  bool TestsAnyPair(const Tile& tile) const;
  // The pairs of the deterministic sample among `tested`.
  std::uint64_t SampledOf(std::int32_t a, std::int32_t first, std::uint64_t tested) const;

  // Bits of the partners [first, end) of row a within the gap (none without one).
  std::uint64_t WithinGapOf(std::int32_t a, std::int32_t first, std::int32_t end) const;
  // Pair (a, b), a < b, is kept as (b, a) when b comes first in data-set order.
  bool Turned(std::int32_t a, std::int32_t b) const { return turns_ && in_.snpKeys[b] < in_.snpKeys[a]; }

  bool MayBeWanted(const PairStatistics& estimate, double topCut, const std::int32_t* table) const;
  void TakeSampledOnly(const std::int32_t* table, std::int32_t ncase, std::int32_t nctrl, std::int32_t n,
                       TileResult& result) const;
  static void SampleInteraction(const std::int32_t* table, const std::optional<InteractionTest>& test,
                                TileResult& result);
  // interactionWanted: the interaction bound could not rule the pair out.
  void Take(std::int32_t a, std::int32_t b, const PairStatistics& statistics, const std::int32_t* table, bool sampled,
            bool interactionWanted, const InteractionRun& interaction, std::vector<PairRecord>& records,
            TileResult& result) const;

  const PlaneArena& arena_;
  ScreenInputs in_;
  std::unique_ptr<FastPairStatistics> fast_;
  std::unique_ptr<PairFilter> filter_;
  std::vector<double> snpTerms_;
  std::vector<std::int32_t> gatedBefore_;  // SNPs below each index that pass the gate
  std::vector<std::uint64_t> sampleKeys_;  // every SNP's PairSamplingKey, when pairs are sampled
  const PairCountKernel& kernel_;
  std::int32_t runPartners_;
  std::vector<SampleRange> sampleRanges_;  // a run's ranges of samples; one: the whole planes
  // Some pair's SNPs come in the other order in the data set (snpKeys not increasing).
  bool turns_ = false;
  // Below this no estimate can reach the follow-up threshold (+inf: no follow-up).
  double followUpCut_ = std::numeric_limits<double>::infinity();
  // With the interaction test: its level's cuts by degrees of freedom; its top list.
  std::optional<InteractionCut> levelCut_;
  TopCollector* topInteraction_ = nullptr;
};

}  // namespace pairscreen
