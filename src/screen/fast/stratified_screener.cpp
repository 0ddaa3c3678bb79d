#include "screen/fast/stratified_screener.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/chi_square.h"
#include "core/stratified_statistics.h"
#include "screen/fast/fast_statistics.h"
#include "screen/fast/low_bits.h"
#include "screen/record_rule.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

constexpr std::int32_t kRunPartners = 64;

// Counts per partner of one stratum: the complete-data kernel's or the three-plane one's.
int CellsOf(const ArenaStore& stratum) { return stratum.countsCalls() ? kCountedCellsWithCalls : kCountedCells; }

// The degrees of freedom of one stratum's table from the masks of its occupied cells.
PairDegreesOfFreedom MaskDegrees(const std::int32_t* table) {
  unsigned seen[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 9; ++c) seen[k] |= static_cast<unsigned>(table[9 * k + c] > 0) << c;
  }
  return PairDegreesOfOccupied(seen[0], seen[1]);
}

// Cuts on a statistic by its degrees of freedom, 0 to `degrees`: below cut[df] no test
// of df degrees of freedom reaches the p-value threshold (+inf at 0 df, where p = 1).
std::vector<double> CutsOfPValue(double pThreshold, int degrees) {
  std::vector<double> cuts(static_cast<std::size_t>(degrees) + 1, std::numeric_limits<double>::infinity());
  if (!(pThreshold > 0.0)) return cuts;
  for (int df = 1; df <= degrees; ++df) {
    // A relative slack for the rounding of the quantile, as StatisticCutOfPValue has.
    cuts[static_cast<std::size_t>(df)] =
        pThreshold < 1.0 ? UpperTailQuantile(std::log(pThreshold), df) * (1.0 - 1e-9) : -std::numeric_limits<double>::infinity();
  }
  return cuts;
}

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
  // Degrees of freedom reach 8 per stratum for a pair test, 4 for the interaction.
  pairCuts_ = CutsOfPValue(in_.rule.usesPValues() ? in_.rule.pThreshold : 0.0, 8 * strata_);
  interactionCuts_ = CutsOfPValue(in_.rule.testsInteraction() ? in_.rule.interactionP : 0.0, 4 * strata_);
  if (FastPairStatistics::Applicable(in_.ncase, in_.nctrl, in_.n)) {
    fast_ = std::make_unique<FastPairStatistics>(in_.ncase, in_.nctrl, in_.n);
    slack_ = static_cast<double>(strata_) * fast_->margin();
    // A stratum of complete data has its SNPs' records as every table's margins: its own
    // estimate, and each SNP's term, computed once.
    ownEstimates_.resize(static_cast<std::size_t>(strata_));
    snpTerms_.assign(static_cast<std::size_t>(std::max(in_.p, 0)) * static_cast<std::size_t>(strata_), 0.0);
    for (int k = 0; k < strata_; ++k) {
      const std::int32_t ncase = store.ncase(k), nctrl = store.nctrl(k);
      if (store.stratum(k).countsCalls() || !FastPairStatistics::Applicable(ncase, nctrl, ncase + nctrl)) continue;
      ownEstimates_[static_cast<std::size_t>(k)] = std::make_unique<FastPairStatistics>(ncase, nctrl, ncase + nctrl);
      for (std::int32_t s = 0; s < in_.p; ++s) {
        snpTerms_[TermIndex(s, k)] = ownEstimates_[static_cast<std::size_t>(k)]->SnpTerm(CountsOf(k, s));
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

// The filter of a stratified screen, and why a pair it rules out is neither recorded, nor
// a top-list candidate:
//  1. Each stratum's estimate (fast_statistics.h: with its SNPs' records as margins for a
//     stratum of complete data, MarginFor(n_k) <= MarginFor(n); EstimateOwnMargins, the
//     table's own margins, n' <= n samples, otherwise) is within MarginFor(n) of the
//     stratum's literal statistic,
//     so the summed estimate is within strata x MarginFor(n) of the summed literal
//     statistic; the margin's safety factor covers the rounding of the sums of a few
//     dozen terms. A stratum without a case or a control adds 0 to both.
//  2. Each test is held to the cut of its own summed degrees of freedom (CutsOfPValue),
//     the degrees counted from the same tables as the literal ones.
//  3. The interaction's statistic is at most the full one's in each stratum (its model
//     [DA][DB][AB] contains the full test's null [D][AB]; interaction_bound.cpp, 5), so
//     the summed real interaction is at most the summed real full statistic, which is
//     within the slack of the estimate; a second slack covers the interaction's own
//     literal rounding.
//  4. The top lists' running cuts are 1-df cuts (TopCollector::StatisticCut), below the
//     cut of any df >= 1; the interaction's list is compared as in 3.
// Not-a-number estimates fail every comparison and keep the pair.
bool StratifiedScreener::MayBeWanted(std::int32_t a, std::int32_t b, const std::int32_t* tables,
                                     const RunCuts& cuts) const {
  PairStatistics estimate{0.0, 0.0, 0.0};
  int interactionDf = 0;
  PairDegreesOfFreedom df{0, 0, 0};
  for (int k = 0; k < strata_; ++k) {
    const std::int32_t* table = tables + kPairTableSize * k;
    const FastPairStatistics* complete = ownEstimates_[static_cast<std::size_t>(k)].get();
    PairStatistics own;
    if (complete != nullptr) {
      // Its margins are its records', which hold both groups.
      own = complete->Estimate(table, snpTerms_[TermIndex(a, k)], snpTerms_[TermIndex(b, k)]);
    } else {
      const PairMargins m = MarginsOfTable(table);
      if (m.ncase <= 0 || m.nctrl <= 0) continue;
      own = fast_->EstimateOwnMargins(table, m);
    }
    estimate.partialA += own.partialA;
    estimate.partialB += own.partialB;
    estimate.full += own.full;
    const PairDegreesOfFreedom owned = MaskDegrees(table);
    df.partialA += owned.partialA;
    df.partialB += owned.partialB;
    df.full += owned.full;
    if (in_.rule.testsInteraction()) interactionDf += InteractionDegreesOfFreedom(table);
  }
  const double slack = slack_;
  if (std::isnan(estimate.partialA + estimate.partialB + estimate.full)) return true;
  if (estimate.full + slack >= cuts.topFull || estimate.full + 2.0 * slack >= cuts.topInteraction) return true;
  if (in_.rule.usesPValues() && (estimate.partialA + slack >= pairCuts_[static_cast<std::size_t>(df.partialA)] ||
                                 estimate.partialB + slack >= pairCuts_[static_cast<std::size_t>(df.partialB)] ||
                                 estimate.full + slack >= pairCuts_[static_cast<std::size_t>(df.full)])) {
    return true;
  }
  return in_.rule.testsInteraction() &&
         estimate.full + 2.0 * slack >= interactionCuts_[static_cast<std::size_t>(interactionDf)];
}

StratifiedScreener::RunCuts StratifiedScreener::CutsNow() const {
  RunCuts cuts;
  if (in_.top == nullptr) return cuts;
  if (in_.top->capacity() > 0) cuts.topFull = in_.top->StatisticCut();
  if (in_.top->interaction() != nullptr) cuts.topInteraction = in_.top->interaction()->StatisticCut();
  return cuts;
}

void StratifiedScreener::Take(std::int32_t a, std::int32_t b, const std::int32_t* tables, bool sampled,
                              std::vector<PairRecord>& records, TileResult& result) const {
  const PairStatistics statistics = StratifiedPairStatistics(tables, strata_);
  const PairDegreesOfFreedom df = StratifiedPairDegrees(tables, strata_);
  bool recorded = in_.rule.usesPValues() && MeetsPValue(statistics, df, in_.rule.pThreshold);
  const double logPFull = LogUpperTail(statistics.full, df.full);
  if (sampled) result.sampledLogPFull.push_back(logPFull);
  if (in_.rule.testsInteraction()) {
    const InteractionTest test = StratifiedInteraction(tables, strata_);
    const double logP = LogUpperTail(test.statistic, test.df);
    if (sampled) result.sampledLogPInteraction.push_back(logP);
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
}

// A sampled pair the filter ruled out: only its p-values for the QQ plots.
void StratifiedScreener::TakeSampledOnly(const std::int32_t* tables, TileResult& result) const {
  const std::int32_t df = StratifiedPairDegrees(tables, strata_).full;
  result.sampledLogPFull.push_back(LogUpperTail(StratifiedFullStatistic(tables, strata_), df));
  if (in_.rule.testsInteraction()) {
    const InteractionTest test = StratifiedInteraction(tables, strata_);
    result.sampledLogPInteraction.push_back(LogUpperTail(test.statistic, test.df));
  }
}

// A scan of two sets may pair a row with a SNP before it in the data set: the pair is
// then turned, its tables transposed, so that it reads as the data set orders it.
std::pair<std::int32_t, std::int32_t> StratifiedScreener::AsTheDataSetOrders(std::int32_t a, std::int32_t b,
                                                                             std::int32_t* tables) const {
  if (in_.snpKeys == nullptr || in_.snpKeys[a] < in_.snpKeys[b]) return {a, b};
  for (int k = 0; k < strata_; ++k) TransposePairTable(tables + static_cast<std::ptrdiff_t>(kPairTableSize) * k);
  return {b, a};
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
      if (in_.gapBp > 0) tested &= ~PartnersWithinGap(in_, a, first, runEnd);
      if (tested == 0) continue;
      result.pairsTested += std::popcount(tested);
      CountRun(a, first, runEnd, counts);
      // Read once per run of partners: the top lists' cuts only tighten meanwhile.
      const RunCuts cuts = CutsNow();
      for (std::uint64_t keep = tested; keep != 0; keep &= keep - 1) {
        const int bit = std::countr_zero(keep);
        const std::int32_t b = first + bit;
        const bool sampled = in_.sampleBelow != 0 &&
                             InSample(sampleKeys_[static_cast<std::size_t>(a)], sampleKeys_[static_cast<std::size_t>(b)],
                                      in_.sampleBelow);
        TablesOf(a, b, bit, counts, tables.data());
        const auto [x, y] = AsTheDataSetOrders(a, b, tables.data());
        if (fast_ != nullptr && !MayBeWanted(x, y, tables.data(), cuts)) {
          if (sampled) TakeSampledOnly(tables.data(), result);
          continue;
        }
        Take(x, y, tables.data(), sampled, rowRecords[a - tile.firstRow], result);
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
