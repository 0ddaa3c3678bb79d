#include "screen/fast/fast_screener.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/chi_square.h"
#include "screen/fast/low_bits.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

// Partners counted in one run: 64, with at most about 1 MiB of planes so that a run stays
// in L2 while the rows of a band pass over it (about 80 KB at n = 5000).
constexpr std::int32_t kRunPartners = 64;
constexpr std::int64_t kRunBytes = std::int64_t{1} << 20;

// Beyond that (large cohorts) runs keep 64 partners and are counted over ranges of
// samples instead, so that a run's partners over one range take about half of L2 and stay
// there while every row of the band is counted against them; a's words of a range then
// serve 64 partners rather than the handful of whole SNPs that would fit.
constexpr std::int64_t kRangeBytes = std::int64_t{1} << 19;

std::int64_t SnpBytes(const PlaneArena& arena) { return std::max<std::int64_t>(arena.strideWords() * 8, 1); }

std::vector<SampleRange> RunSampleRanges(const PlaneArena& arena) {
  if (SnpBytes(arena) * kRunPartners <= kRunBytes) return {WholeSampleRange(arena)};
  return SampleRanges(arena, kRunPartners, kRangeBytes);
}

}  // namespace

FastScreener::FastScreener(const PlaneArena& arena, const ScreenInputs& inputs)
    : arena_(arena), in_(inputs), kernel_(ActivePairCountKernel()), runPartners_(kRunPartners),
      sampleRanges_(RunSampleRanges(arena)) {
  gatedBefore_.assign(static_cast<std::size_t>(std::max(in_.p, 0)) + 1, 0);
  for (std::int32_t s = 0; s < in_.p; ++s) gatedBefore_[s + 1] = gatedBefore_[s] + (in_.rule.PassesGate(in_.marginal[s]) ? 1 : 0);
  if (in_.sampleBelow != 0) {
    // Padded: the sample test of a run reads whole steps of eight keys.
    sampleKeys_.assign(static_cast<std::size_t>(std::max(in_.p, 0)) + 8, 0);
    for (std::int32_t s = 0; s < in_.p; ++s) sampleKeys_[s] = PairSamplingKey(in_.snpKeys ? in_.snpKeys[s] : s);
  }
  if (in_.snpKeys != nullptr) {
    for (std::int32_t s = 1; s < in_.p && !turns_; ++s) turns_ = in_.snpKeys[s] < in_.snpKeys[s - 1];
  }
  if (in_.rule.testsInteraction()) {
    levelCut_ = InteractionCut::OfPValue(in_.rule.interactionP);
    if (in_.top != nullptr) topInteraction_ = in_.top->interaction();
  }
  if (FastPairStatistics::Applicable(in_.ncase, in_.nctrl, in_.n)) {
    fast_ = std::make_unique<FastPairStatistics>(in_.ncase, in_.nctrl, in_.n, in_.rule.PartialCut(),
                                                 in_.rule.FullCut());
    snpTerms_.resize(static_cast<std::size_t>(std::max(in_.p, 0)));
    for (std::int32_t s = 0; s < in_.p; ++s) snpTerms_[s] = fast_->SnpTerm(CountsOf(s));
    double followUpStatistic = std::numeric_limits<double>::infinity();
    if (!std::isnan(in_.followUpP)) {
      followUpStatistic = StatisticCutOfPValue(in_.followUpP);
      followUpCut_ = followUpStatistic - fast_->margin();
    }
    filter_ = std::make_unique<PairFilter>(*fast_, in_.p, in_.genotypeCounts, snpTerms_.data(),
                                           std::min(in_.rule.PartialCut(), followUpStatistic),
                                           std::min(in_.rule.FullCut(), followUpStatistic));
  }
}

FastScreener::InteractionRun FastScreener::InteractionNow() const {
  InteractionRun run;
  if (!levelCut_) return run;
  std::array<double, InteractionCut::kDegrees> cuts;
  for (int df = 0; df < InteractionCut::kDegrees; ++df) {
    // A pair is wanted by the level or by the top list: the lower cut.
    cuts[df] = topInteraction_ != nullptr ? std::min(levelCut_->cut(df), topInteraction_->StatisticCutFor(df))
                                          : levelCut_->cut(df);
  }
  run.cut = InteractionCut(cuts);
  run.fullCuts = run.cut->FullStatisticCuts(in_.n);
  if (topInteraction_ != nullptr) run.topLogPCut = topInteraction_->LogPCut();
  return run;
}

bool FastScreener::InteractionMayMeet(const InteractionRun& interaction, const PairStatistics& estimate,
                                      const std::int32_t* table) const {
  if (!interaction.cut) return false;
  // The real full statistic is within 2 B <= margin of the estimate (fast_statistics.cpp):
  // below the interaction's cut on it, the interaction cannot meet its own
  // (interaction_bound.cpp, 5). Most pairs the filter keeps for the other tests stop here.
  const double cut = interaction.fullCuts[static_cast<std::size_t>(FullDegreesOfFreedom(table))];
  if (estimate.full + 2.0 * fast_->margin() < cut) return false;
  return interaction.cut->MayMeet(table);
}

bool FastScreener::MayBeWanted(const PairStatistics& estimate, double topCut, const std::int32_t* table) const {
  // A not-a-number estimate fails every comparison and goes on to the literal statistics.
  if (fast_->MayMeetRecordRule(estimate) || std::isnan(estimate.full)) return true;
  // The top list's cut at one degree of freedom first (cheap), then at the table's own.
  if (estimate.full >= topCut &&
      estimate.full >= in_.top->StatisticCutFor(FullDegreesOfFreedom(table)) - fast_->margin()) {
    return true;
  }
  return estimate.partialA >= followUpCut_ || estimate.partialB >= followUpCut_ || estimate.full >= followUpCut_;
}

// What the exact statistics of a pair decide: a record, a top-list candidate, a sampled
// p-value, a follow-up beyond the records.
void FastScreener::Take(std::int32_t a, std::int32_t b, const PairStatistics& statistics, const std::int32_t* table,
                        bool sampled, bool interactionWanted, const InteractionRun& interaction,
                        std::vector<PairRecord>& records, TileResult& result) const {
  // The bound rules a pair out only when its exact interaction can meet neither the level
  // nor the top list (interaction_bound.cpp), so the exact fit is left to the pairs it keeps.
  bool recorded = in_.rule.MeetsPairTests(statistics, table);
  std::optional<InteractionTest> test;
  if (interactionWanted) {
    test = ComputeInteraction(table);
    recorded = recorded || in_.rule.MeetsInteractionTest(*test);
    if (LogUpperTail(test->statistic, test->df) <= interaction.topLogPCut) {
      result.topCandidates.push_back(MakeInteractionCandidate(a, b, statistics, table, *test));
    }
  }
  if (recorded) records.push_back({a, b, statistics});
  if (in_.top != nullptr && statistics.full >= in_.top->StatisticCut() &&
      statistics.full >= in_.top->StatisticCutFor(FullDegreesOfFreedom(table))) {
    const TopPairs::Entry entry = MakeTopCandidate(a, b, statistics, table, in_.rule.testsInteraction());
    if (entry.logPFull <= in_.top->LogPCut()) result.topCandidates.push_back(entry);
  }
  if (sampled) {
    result.sampledLogPFull.push_back(LogUpperTail(statistics.full, FullDegreesOfFreedom(table)));
    if (in_.rule.testsInteraction()) SampleInteraction(table, test, result);
  }
  if (!recorded && !std::isnan(in_.followUpP) && MeetsPValue(statistics, table, in_.followUpP)) {
    TablePair pair{a, b, statistics, {}};
    std::copy_n(table, kPairTableSize, pair.table.begin());
    result.followUps.push_back(pair);
  }
}

// A sampled pair's interaction log p, from its exact fit: the one the pair already has, or
// one made for it (the sample's pairs are few, and most were ruled out by the bound).
void FastScreener::SampleInteraction(const std::int32_t* table, const std::optional<InteractionTest>& test,
                                     TileResult& result) {
  const InteractionTest exact = test ? *test : ComputeInteraction(table);
  result.sampledLogPInteraction.push_back(LogUpperTail(exact.statistic, exact.df));
}

// A sampled pair the filter ruled out cannot be recorded or wanted otherwise: only its
// full statistic and p-value are needed, and with the interaction test its p-value.
void FastScreener::TakeSampledOnly(const std::int32_t* table, std::int32_t ncase, std::int32_t nctrl, std::int32_t n,
                                   TileResult& result) const {
  result.sampledLogPFull.push_back(
      LogUpperTail(ComputeFullStatistic(table, ncase, nctrl, n), FullDegreesOfFreedom(table)));
  if (in_.rule.testsInteraction()) SampleInteraction(table, std::nullopt, result);
}

bool FastScreener::TestsAnyPair(const Tile& tile) const {
  const auto passing = [&](std::int32_t first, std::int32_t end) { return gatedBefore_[end] - gatedBefore_[first]; };
  const std::int32_t firstColumn = std::min(std::max(tile.firstColumn, tile.firstRow + 1), tile.endColumn);
  return passing(tile.firstRow, tile.endRow) > 0 && passing(firstColumn, tile.endColumn) > 0;
}

void FastScreener::Screen(const Tile& tile, TileResult& result) const {
  // A tile none of whose rows or partners passes the gate tests nothing: its result is
  // empty, which the sink takes as a tile without records.
  if (!TestsAnyPair(tile)) return;
  constexpr std::int32_t kRows = ScreenPlan::kBandRows;
  const bool calls = arena_.planesPerGroup() == 3;
  const std::int32_t cells = calls ? kCountedCellsWithCalls : kCountedCells;
  const std::size_t runCounts = static_cast<std::size_t>(runPartners_) * cells;
  const bool ranged = sampleRanges_.size() > 1;
  // Over ranges of samples, every row's counts of the run are summed before any is screened.
  std::vector<std::int32_t> counts(runCounts);
  std::vector<std::int32_t> rowCounts(ranged ? runCounts * kRows : 0);
  std::vector<PairRecord> rowRecords[kRows];
  PairFilter::DegreeCuts topCuts{};
  // The cuts by degrees of freedom for the filter, when there are a filter and a top list
  // or the interaction test.
  const PairFilter::DegreeCuts* filterTopCuts =
      (in_.top != nullptr || levelCut_) && filter_ != nullptr ? &topCuts : nullptr;
  InteractionRun interaction;
  for (std::int32_t run = tile.firstColumn; run < tile.endColumn; run += runPartners_) {
    const std::int32_t runEnd = std::min(run + runPartners_, tile.endColumn);
    // Read once per run of partners: the cuts only tighten meanwhile.
    interaction = InteractionNow();
    if (filterTopCuts != nullptr) topCuts = DegreeCutsNow(interaction);
    // The run's partners that pass the gate, bit b - run.
    std::uint64_t runGate = 0;
    for (std::int32_t b = run; b < runEnd; ++b) {
      runGate |= static_cast<std::uint64_t>(in_.rule.PassesGate(in_.marginal[b])) << (b - run);
    }
    // Row a's first partner and its tested partners (bit b - first); none when 0.
    const auto testedOf = [&](std::int32_t a, std::int32_t& first) -> std::uint64_t {
      if (!in_.rule.PassesGate(in_.marginal[a])) return 0;
      first = std::max(run, a + 1);
      if (first >= runEnd) return 0;
      const std::uint64_t gated = (runGate >> (first - run)) & LowBits(runEnd - first);
      return in_.gapBp > 0 && gated != 0 ? gated & ~WithinGapOf(a, first, runEnd) : gated;
    };
    if (ranged) {
      for (std::size_t r = 0; r < sampleRanges_.size(); ++r) {
        for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
          std::int32_t first = 0;
          if (testedOf(a, first) == 0) continue;
          std::int32_t* sum = rowCounts.data() + runCounts * static_cast<std::size_t>(a - tile.firstRow);
          const PairCountRangeFunction count = calls ? kernel_.countTile3Range : kernel_.countTileRange;
          count(arena_, a, first, runEnd, sampleRanges_[r], r == 0 ? sum : counts.data());
          if (r == 0) continue;
          const std::size_t written = static_cast<std::size_t>(runEnd - first) * cells;
          for (std::size_t c = 0; c < written; ++c) sum[c] += counts[c];
        }
      }
    }
    for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
      std::int32_t first = 0;
      const std::uint64_t tested = testedOf(a, first);
      if (tested == 0) continue;
      std::int32_t* rowCount = ranged ? rowCounts.data() + runCounts * static_cast<std::size_t>(a - tile.firstRow)
                                      : counts.data();
      if (calls) {
        if (!ranged) kernel_.countTile3(arena_, a, first, runEnd, rowCount);
        ScreenPartnersWithCalls(a, first, runEnd, tested, rowCount, filterTopCuts, interaction,
                                rowRecords[a - tile.firstRow], result);
      } else {
        if (!ranged) kernel_.countTile(arena_, a, first, runEnd, rowCount);
        ScreenPartners(a, first, runEnd, tested, rowCount, filterTopCuts, interaction, rowRecords[a - tile.firstRow],
                       result);
      }
    }
  }
  for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
    const auto& records = rowRecords[a - tile.firstRow];
    result.records.insert(result.records.end(), records.begin(), records.end());
    result.rowEnd.push_back(static_cast<std::uint32_t>(result.records.size()));
  }
  if (in_.top != nullptr) in_.top->Offer(result.topCandidates);
  // Runs of partners are the outer loop, so a tile's follow-ups come out of pair order.
  // By row, then partner: a pair kept in data-set order may have its row second.
  std::sort(result.followUps.begin(), result.followUps.end(), [](const TablePair& x, const TablePair& y) {
    const std::int32_t rowX = std::min(x.snpA, x.snpB), rowY = std::min(y.snpA, y.snpB);
    return rowX != rowY ? rowX < rowY : std::max(x.snpA, x.snpB) < std::max(y.snpA, y.snpB);
  });
}

std::uint64_t FastScreener::WithinGapOf(std::int32_t a, std::int32_t first, std::int32_t end) const {
  return PartnersWithinGap(in_, a, first, end);
}

PairFilter::DegreeCuts FastScreener::DegreeCutsNow(const InteractionRun& interaction) const {
  std::array<double, PairFilter::kDegrees> cuts;
  for (int df = 0; df < PairFilter::kDegrees; ++df) {
    // A pair is kept when either may want it: the lower cut.
    const double top = in_.top != nullptr ? in_.top->StatisticCutFor(df) : std::numeric_limits<double>::infinity();
    cuts[df] = interaction.cut ? std::min(top, interaction.fullCuts[df]) : top;
  }
  return filter_->CutsByDegrees(cuts);
}

std::uint64_t FastScreener::SampledOf(std::int32_t a, std::int32_t first, std::uint64_t tested) const {
  if (in_.sampleBelow == 0 || tested == 0) return 0;
  // Every partner up to the last tested one, in vector steps; the untested are masked out.
  const int partners = 64 - std::countl_zero(tested);
  return kernel_.sampleRun(sampleKeys_.data() + first, partners, sampleKeys_[a], in_.sampleBelow) & tested;
}

// The filter first, for the whole run; then, for each pair it keeps, the estimate and the
// literal statistics, and for each sampled pair it rules out, the full statistic alone.
void FastScreener::ScreenPartners(std::int32_t a, std::int32_t first, std::int32_t end, std::uint64_t tested,
                                  const std::int32_t* counts, const PairFilter::DegreeCuts* topCuts,
                                  const InteractionRun& interaction, std::vector<PairRecord>& records,
                                  TileResult& result) const {
  result.pairsTested += std::popcount(tested);
  const std::int32_t* countsA = CountsOf(a);
  const double margin = fast_ != nullptr ? fast_->margin() : 0.0;
  // The top list's cut, read once per run of partners: it only tightens meanwhile.
  const double topStatistic = in_.top != nullptr ? in_.top->StatisticCut() : std::numeric_limits<double>::infinity();
  const double topCut = topStatistic - margin;
  const std::uint64_t sampled = SampledOf(a, first, tested);
  std::uint64_t kept = tested;
  if (filter_ != nullptr) {
    kept &= filter_->Keep(kernel_.filterRun, counts, a, first, end, filter_->RowCut(a), topCuts);
  }
  for (std::uint64_t keep = kept | sampled; keep != 0; keep &= keep - 1) {
    const int bit = std::countr_zero(keep);
    const std::int32_t b = first + bit;
    const std::int32_t* cells = counts + kCountedCells * bit;
    std::int32_t table[kPairTableSize];
    PairTableOfCountedCells(table, cells, countsA, CountsOf(b));
    // The pair as the data set orders it: (x, y), its table and its SNPs' counts.
    std::int32_t x = a, y = b;
    if (Turned(a, b)) {
      TransposePairTable(table);
      std::swap(x, y);
    }
    const std::int32_t* countsX = CountsOf(x);
    const std::int32_t* countsY = CountsOf(y);
    if (((kept >> bit) & 1) == 0) {
      TakeSampledOnly(table, in_.ncase, in_.nctrl, in_.n, result);
      continue;
    }
    const bool isSampled = ((sampled >> bit) & 1) != 0;
    if (fast_ == nullptr) {
      const PairStatistics statistics = ComputePairStatistics(table, countsX, countsY, in_.ncase, in_.nctrl, in_.n);
      Take(x, y, statistics, table, isSampled, InteractionMayMeet(interaction, table), interaction, records, result);
      continue;
    }
    const PairStatistics estimate = fast_->Estimate(table, snpTerms_[x], snpTerms_[y]);
    const bool interactionWanted = InteractionMayMeet(interaction, estimate, table);
    if (!isSampled && !interactionWanted && !MayBeWanted(estimate, topCut, table)) continue;
    const PairStatistics statistics = ComputePairStatistics(table, countsX, countsY, in_.ncase, in_.nctrl, in_.n);
    Take(x, y, statistics, table, isSampled, interactionWanted, interaction, records, result);
  }
}

// Every cell counted over the samples called for both SNPs, and the statistics fed the
// table's own margins.
void FastScreener::ScreenPartnersWithCalls(std::int32_t a, std::int32_t first, std::int32_t end,
                                           std::uint64_t tested, const std::int32_t* counts,
                                           const PairFilter::DegreeCuts* topCuts, const InteractionRun& interaction,
                                           std::vector<PairRecord>& records, TileResult& result) const {
  result.pairsTested += std::popcount(tested);
  const double margin = fast_ != nullptr ? fast_->margin() : 0.0;
  const double topStatistic = in_.top != nullptr ? in_.top->StatisticCut() : std::numeric_limits<double>::infinity();
  const double topCut = topStatistic - margin;
  const std::uint64_t sampled = SampledOf(a, first, tested);
  std::uint64_t kept = tested;
  if (filter_ != nullptr) kept &= filter_->KeepWithCalls(kernel_.filterRun3, counts, end - first, topCuts);
  for (std::uint64_t keep = kept | sampled; keep != 0; keep &= keep - 1) {
    const int bit = std::countr_zero(keep);
    const std::int32_t b = first + bit;
    const std::int32_t* cells = counts + kCountedCellsWithCalls * bit;
    std::int32_t table[kPairTableSize];
    for (int k = 0; k < 2; ++k) {
      for (int c = 0; c < 9; ++c) table[9 * k + c] = cells[12 * k + c];
    }
    std::int32_t x = a, y = b;
    if (Turned(a, b)) {
      TransposePairTable(table);
      std::swap(x, y);
    }
    const PairMargins m = MarginsOfTable(table);
    if (((kept >> bit) & 1) == 0) {
      TakeSampledOnly(table, m.ncase, m.nctrl, m.n, result);
      continue;
    }
    const bool isSampled = ((sampled >> bit) & 1) != 0;
    if (fast_ == nullptr) {
      const PairStatistics statistics = ComputePairStatistics(table, m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
      Take(x, y, statistics, table, isSampled, InteractionMayMeet(interaction, table), interaction, records, result);
      continue;
    }
    const PairStatistics estimate = fast_->EstimateOwnMargins(table, m);
    const bool interactionWanted = InteractionMayMeet(interaction, estimate, table);
    if (!isSampled && !interactionWanted && !MayBeWanted(estimate, topCut, table)) continue;
    const PairStatistics statistics = ComputePairStatistics(table, m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
    Take(x, y, statistics, table, isSampled, interactionWanted, interaction, records, result);
  }
}

}  // namespace pairscreen
