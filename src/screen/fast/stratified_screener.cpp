#include "screen/fast/stratified_screener.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/chi_square.h"
#include "core/stratified_statistics.h"
#include "screen/fast/low_bits.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

constexpr std::int32_t kRunPartners = 64;

// Counts per partner of one stratum: the complete-data kernel's or the three-plane one's.
int CellsOf(const ArenaStore& stratum) { return stratum.countsCalls() ? kCountedCellsWithCalls : kCountedCells; }

}  // namespace

StratifiedScreener::StratifiedScreener(const StratifiedStore& store, const ScreenInputs& inputs)
    : store_(store), in_(inputs), kernel_(ActivePairCountKernel()), strata_(store.strata()) {
  stratumCounts_.resize(static_cast<std::size_t>(strata_));
  for (int k = 0; k < strata_; ++k) {
    std::vector<std::int32_t>& counts = stratumCounts_[static_cast<std::size_t>(k)];
    counts.assign(static_cast<std::size_t>(std::max(in_.p, 0)) * kGenotypeCountsSize, 0);
    for (std::int32_t s = 0; s < in_.p; ++s) {
      std::int32_t cases[3], controls[3];
      store.stratum(k).CountGenotypes(s, cases, controls);
      std::int32_t* record = counts.data() + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
      for (int g = 0; g < 3; ++g) {
        record[GenotypeCountPosition(g, 0)] = cases[g];
        record[GenotypeCountPosition(g, 1)] = controls[g];
        record[g] = cases[g] + controls[g];
      }
    }
  }
  if (in_.sampleBelow != 0) {
    sampleKeys_.resize(static_cast<std::size_t>(std::max(in_.p, 0)));
    for (std::int32_t s = 0; s < in_.p; ++s) sampleKeys_[static_cast<std::size_t>(s)] = PairSamplingKey(s);
  }
}

void StratifiedScreener::CountRun(std::int32_t a, std::int32_t first, std::int32_t end,
                                  std::vector<std::int32_t>& counts) const {
  // Stratum k's counts start at k * kRunPartners * kCountedCellsWithCalls.
  const std::size_t stride = static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls;
  for (int k = 0; k < strata_; ++k) {
    const ArenaStore& stratum = store_.stratum(k);
    std::int32_t* out = counts.data() + stride * static_cast<std::size_t>(k);
    if (stratum.countsCalls()) {
      kernel_.countTile3(stratum.arena(), a, first, end, out);
    } else {
      kernel_.countTile(stratum.arena(), a, first, end, out);
    }
  }
}

void StratifiedScreener::TablesOf(std::int32_t a, std::int32_t b, int bit, const std::vector<std::int32_t>& counts,
                                  std::int32_t* tables) const {
  const std::size_t stride = static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls;
  for (int k = 0; k < strata_; ++k) {
    const ArenaStore& stratum = store_.stratum(k);
    const std::int32_t* cells = counts.data() + stride * static_cast<std::size_t>(k) +
                                static_cast<std::size_t>(CellsOf(stratum)) * static_cast<std::size_t>(bit);
    std::int32_t* table = tables + kPairTableSize * k;
    if (stratum.countsCalls()) {
      for (int g = 0; g < 2; ++g) {
        for (int c = 0; c < 9; ++c) table[9 * g + c] = cells[12 * g + c];
      }
      continue;
    }
    table[0] = cells[0];
    table[1] = cells[1];
    table[3] = cells[2];
    table[4] = cells[3];
    table[9] = cells[4];
    table[10] = cells[5];
    table[12] = cells[6];
    table[13] = cells[7];
    DerivePairTableCells(table, CountsOf(k, a), CountsOf(k, b));
  }
}

void StratifiedScreener::Take(std::int32_t a, std::int32_t b, const std::int32_t* tables, bool sampled,
                              std::vector<PairRecord>& records, TileResult& result) const {
  const PairStatistics statistics = StratifiedPairStatistics(tables, strata_);
  const PairDegreesOfFreedom df = StratifiedPairDegrees(tables, strata_);
  bool recorded = in_.rule.usesPValues() && MeetsPValue(statistics, df, in_.rule.pThreshold);
  const double logPFull = LogUpperTail(statistics.full, df.full);
  if (in_.rule.testsInteraction()) {
    const InteractionTest test = StratifiedInteraction(tables, strata_);
    const double logP = LogUpperTail(test.statistic, test.df);
    recorded = recorded || (in_.rule.interactionP > 0.0 && logP <= std::log(in_.rule.interactionP));
    const TopCollector* interaction = in_.top != nullptr ? in_.top->interaction() : nullptr;
    if (interaction != nullptr && logP <= interaction->LogPCut()) {
      result.topCandidates.push_back(MakeInteractionCandidate(a, b, statistics, tables, test, strata_));
    }
  }
  if (recorded) records.push_back({a, b, statistics});
  if (in_.top != nullptr && in_.top->capacity() > 0 && logPFull <= in_.top->LogPCut()) {
    result.topCandidates.push_back(MakeTopCandidate(a, b, statistics, tables, in_.rule.testsInteraction(), strata_));
  }
  if (sampled) result.sampledLogPFull.push_back(logPFull);
}

void StratifiedScreener::Screen(const Tile& tile, TileResult& result) const {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls *
                                   static_cast<std::size_t>(strata_));
  std::vector<std::int32_t> tables(static_cast<std::size_t>(kPairTableSize) * static_cast<std::size_t>(strata_));
  constexpr std::int32_t kRows = ScreenPlan::kBandRows;
  std::vector<PairRecord> rowRecords[kRows];
  for (std::int32_t run = tile.firstColumn; run < tile.endColumn; run += kRunPartners) {
    const std::int32_t runEnd = std::min(run + kRunPartners, tile.endColumn);
    for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
      if (!in_.rule.PassesGate(in_.marginal[a])) continue;
      const std::int32_t first = std::max(run, a + 1);
      if (first >= runEnd) continue;
      std::uint64_t tested = 0;
      for (std::int32_t b = first; b < runEnd; ++b) {
        tested |= static_cast<std::uint64_t>(in_.rule.PassesGate(in_.marginal[b])) << (b - first);
      }
      if (tested == 0) continue;
      result.pairsTested += std::popcount(tested);
      CountRun(a, first, runEnd, counts);
      for (std::uint64_t keep = tested; keep != 0; keep &= keep - 1) {
        const int bit = std::countr_zero(keep);
        const std::int32_t b = first + bit;
        const bool sampled = in_.sampleBelow != 0 &&
                             InSample(sampleKeys_[static_cast<std::size_t>(a)], sampleKeys_[static_cast<std::size_t>(b)],
                                      in_.sampleBelow);
        TablesOf(a, b, bit, counts, tables.data());
        Take(a, b, tables.data(), sampled, rowRecords[a - tile.firstRow], result);
      }
    }
  }
  for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
    const auto& records = rowRecords[a - tile.firstRow];
    result.records.insert(result.records.end(), records.begin(), records.end());
    result.rowEnd.push_back(static_cast<std::uint32_t>(result.records.size()));
  }
  if (in_.top != nullptr) in_.top->Offer(result.topCandidates);
}

}  // namespace pairscreen
