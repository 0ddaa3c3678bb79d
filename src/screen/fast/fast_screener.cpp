#include "screen/fast/fast_screener.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chi_square.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

// Partners counted in one run: at most 64, and at most about 1 MiB of planes so that a
// run stays in L2 while the rows of a band pass over it (about 80 KB at n = 5000, 40
// partners at n = 100000).
constexpr std::int32_t kMaxRunPartners = 64;
constexpr std::int64_t kRunBytes = std::int64_t{1} << 20;

std::int32_t RunPartners(const PlaneArena& arena) {
  const std::int64_t snpBytes = std::max<std::int64_t>(arena.strideWords() * 8, 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(kRunBytes / snpBytes, 4, kMaxRunPartners));
}

}  // namespace

FastScreener::FastScreener(const PlaneArena& arena, const ScreenInputs& inputs)
    : arena_(arena), in_(inputs), kernel_(ActivePairCountKernel()), runPartners_(RunPartners(arena)) {
  if (FastPairStatistics::Applicable(in_.ncase, in_.nctrl, in_.n)) {
    fast_ = std::make_unique<FastPairStatistics>(in_.ncase, in_.nctrl, in_.n, in_.rule.PartialCut(),
                                                 in_.rule.FullCut());
    snpTerms_.resize(static_cast<std::size_t>(std::max(in_.p, 0)));
    for (std::int32_t s = 0; s < in_.p; ++s) snpTerms_[s] = fast_->SnpTerm(CountsOf(s));
    if (!std::isnan(in_.followUpP)) followUpCut_ = StatisticCutOfPValue(in_.followUpP) - fast_->margin();
  }
}

bool FastScreener::MayBeWanted(const PairStatistics& estimate, double topCut) const {
  // A not-a-number estimate fails every comparison and goes on to the literal statistics.
  if (fast_->MayMeetRecordRule(estimate) || std::isnan(estimate.full)) return true;
  if (estimate.full >= topCut) return true;
  return estimate.partialA >= followUpCut_ || estimate.partialB >= followUpCut_ || estimate.full >= followUpCut_;
}

// What the exact statistics of a pair decide: a record, a top-list candidate, a sampled
// p-value, a follow-up beyond the records.
void FastScreener::Take(std::int32_t a, std::int32_t b, const PairStatistics& statistics, const std::int32_t* table,
                        bool sampled, std::vector<PairRecord>& records, TileResult& result) const {
  const bool recorded = in_.rule.Meets(statistics, table);
  if (recorded) records.push_back({a, b, statistics});
  if (in_.top != nullptr && statistics.full >= in_.top->StatisticCut()) {
    const TopPairs::Entry entry = MakeTopEntry(a, b, statistics, table);
    if (entry.logPFull <= in_.top->LogPCut()) result.topCandidates.push_back(entry);
  }
  if (sampled) result.sampledLogPFull.push_back(LogUpperTail(statistics.full, FullDegreesOfFreedom(table)));
  if (!recorded && !std::isnan(in_.followUpP) && MeetsPValue(statistics, table, in_.followUpP)) {
    TablePair pair{a, b, statistics, {}};
    std::copy_n(table, kPairTableSize, pair.table.begin());
    result.followUps.push_back(pair);
  }
}

void FastScreener::Screen(const Tile& tile, TileResult& result) const {
  constexpr std::int32_t kRows = ScreenPlan::kBandRows;
  const bool calls = arena_.planesPerGroup() == 3;
  std::vector<std::int32_t> counts(static_cast<std::size_t>(runPartners_) * (calls ? kCountedCellsWithCalls : kCountedCells));
  std::vector<PairRecord> rowRecords[kRows];
  for (std::int32_t run = tile.firstColumn; run < tile.endColumn; run += runPartners_) {
    const std::int32_t runEnd = std::min(run + runPartners_, tile.endColumn);
    for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
      if (!in_.rule.PassesGate(in_.marginal[a])) continue;
      const std::int32_t first = std::max(run, a + 1);
      if (first >= runEnd) continue;
      if (calls) {
        kernel_.countTile3(arena_, a, first, runEnd, counts.data());
        ScreenPartnersWithCalls(a, first, runEnd, counts.data(), rowRecords[a - tile.firstRow], result);
      } else {
        kernel_.countTile(arena_, a, first, runEnd, counts.data());
        ScreenPartners(a, first, runEnd, counts.data(), rowRecords[a - tile.firstRow], result);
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
  std::sort(result.followUps.begin(), result.followUps.end(), [](const TablePair& x, const TablePair& y) {
    return x.snpA != y.snpA ? x.snpA < y.snpA : x.snpB < y.snpB;
  });
}

void FastScreener::ScreenPartners(std::int32_t a, std::int32_t first, std::int32_t end,
                                  const std::int32_t* counts, std::vector<PairRecord>& records,
                                  TileResult& result) const {
  const std::int32_t* countsA = CountsOf(a);
  const double margin = fast_ != nullptr ? fast_->margin() : 0.0;
  // The top list's cut, read once per run of partners: it only tightens meanwhile.
  const double topCut = in_.top != nullptr ? in_.top->StatisticCut() - margin : std::numeric_limits<double>::infinity();
  for (std::int32_t b = first; b < end; ++b, counts += kCountedCells) {
    if (!in_.rule.PassesGate(in_.marginal[a], in_.marginal[b])) continue;
    ++result.pairsTested;
    std::int32_t table[kPairTableSize];
    table[0] = counts[0];
    table[1] = counts[1];
    table[3] = counts[2];
    table[4] = counts[3];
    table[9] = counts[4];
    table[10] = counts[5];
    table[12] = counts[6];
    table[13] = counts[7];
    const std::int32_t* countsB = CountsOf(b);
    DerivePairTableCells(table, countsA, countsB);
    const bool sampled = in_.sampleBelow != 0 && SampleHash(a, b) < in_.sampleBelow;
    if (fast_ != nullptr && !sampled &&
        !MayBeWanted(fast_->Estimate(table, snpTerms_[a], snpTerms_[b]), topCut)) {
      continue;
    }
    const PairStatistics statistics = ComputePairStatistics(table, countsA, countsB, in_.ncase, in_.nctrl, in_.n);
    Take(a, b, statistics, table, sampled, records, result);
  }
}

// Every cell counted over the samples called for both SNPs, and the statistics fed the
// table's own margins.
void FastScreener::ScreenPartnersWithCalls(std::int32_t a, std::int32_t first, std::int32_t end,
                                           const std::int32_t* counts, std::vector<PairRecord>& records,
                                           TileResult& result) const {
  const double margin = fast_ != nullptr ? fast_->margin() : 0.0;
  const double topCut = in_.top != nullptr ? in_.top->StatisticCut() - margin : std::numeric_limits<double>::infinity();
  for (std::int32_t b = first; b < end; ++b, counts += kCountedCellsWithCalls) {
    if (!in_.rule.PassesGate(in_.marginal[a], in_.marginal[b])) continue;
    ++result.pairsTested;
    std::int32_t table[kPairTableSize];
    for (int k = 0; k < 2; ++k) {
      for (int c = 0; c < 9; ++c) table[9 * k + c] = counts[12 * k + c];
    }
    const PairMargins m = MarginsOfTable(table);
    const bool sampled = in_.sampleBelow != 0 && SampleHash(a, b) < in_.sampleBelow;
    if (fast_ != nullptr && !sampled && !MayBeWanted(fast_->EstimateOwnMargins(table, m), topCut)) continue;
    const PairStatistics statistics = ComputePairStatistics(table, m.countsA, m.countsB, m.ncase, m.nctrl, m.n);
    Take(a, b, statistics, table, sampled, records, result);
  }
}

}  // namespace pairscreen
