/*
 * Screens one tile of SNP pairs for a stratified screen, counting genotypes in blocks of at most
 * 64 partners against one row SNP. The constructor prepares what depends on single SNPs, so that
 * each block only needs its pair counts. Gates, the distance rule and sampling give bit masks over
 * a block; the filter then clears bits of pairs that cannot matter, and the literal statistics are
 * computed only for what is left. Screening reads the members without changing them and writes to
 * its own buffers, the tile's result and, at the end, the shared top lists.
 */
#include "screen/fast/stratified_screener.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/chi_square.h"
#include "core/stratified_statistics.h"
#include "screen/fast/fast_statistics.h"
#include "screen/record_rule.h"
#include "screen/top_collector.h"

namespace pairscreen {
namespace {

// Bounded by the 64-bit masks in Screen, which give each partner one bit, and also the width of
// the counts buffer per stratum.
constexpr std::int32_t kRunPartners = StratifiedFilter::kRunPartners;

}  // namespace

// The filter receives *fast_ by reference, so the estimate is created before it and must live as
// long as it does.
StratifiedScreener::StratifiedScreener(const StratifiedStore& store, const ScreenInputs& inputs)
    : store_(store), in_(inputs), kernel_(ActivePairCountKernel()), strata_(store.strata()) {
  // These records are filled for every stratum, even one that the filter leaves out, because
  // TablesOf derives complete-data tables from them with or without a filter.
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
        // Positions 0 to 2 hold the genotype's total over both groups: 30 cases and 50 controls
        // give 80.
        record[g] = cases[g] + controls[g];
      }
    }
  }
  // Where the estimate does not apply, filter_ stays null and ownEstimates_ empty, and every
  // tested pair goes to the literal statistics.
  if (FastPairStatistics::Applicable(in_.ncase, in_.nctrl, in_.n)) {
    fast_ = std::make_unique<FastPairStatistics>(in_.ncase, in_.nctrl, in_.n);
    // Degrees of freedom reach 8 per stratum for a pair test, 4 for the interaction.
    filter_ = std::make_unique<StratifiedFilter>(
        *fast_, strata_, in_.rule.usesPValues() ? StratifiedFilter::CutsOfPValue(in_.rule.pThreshold, 8 * strata_) : std::vector<double>{},
        in_.rule.testsInteraction() ? StratifiedFilter::CutsOfPValue(in_.rule.interactionP, 4 * strata_) : std::vector<double>{},
        kernel_.stratumPass, kernel_.stratumBound);
    // A stratum of complete data has its SNPs' records as every table's margins: its own
    // estimate, and each SNP's term, computed once.
    ownEstimates_.resize(static_cast<std::size_t>(strata_));
    // Each stratum's block is p + 8 entries long, so that vector reads past the last SNP stay
    // inside the array. With p = 10, SNP 0 of stratum 1 is entry 18.
    snpTerms_.assign(PaddedSnps() * static_cast<std::size_t>(strata_), 0.0);
    bothGroups_.assign(snpTerms_.size(), 0);
    recordColumns_.assign(6 * snpTerms_.size(), 0);
    for (int k = 0; k < strata_; ++k) {
      const std::int32_t ncase = store.ncase(k), nctrl = store.nctrl(k);
      // A skipped stratum keeps a null estimate and zero entries. StrataOfRun reads the null as
      // "leave out" only where the data are complete.
      if (store.stratum(k).countsCalls() || !FastPairStatistics::Applicable(ncase, nctrl, ncase + nctrl)) continue;
      ownEstimates_[static_cast<std::size_t>(k)] = std::make_unique<FastPairStatistics>(ncase, nctrl, ncase + nctrl);
      for (std::int32_t s = 0; s < in_.p; ++s) {
        snpTerms_[TermIndex(s, k)] = ownEstimates_[static_cast<std::size_t>(k)]->SnpTerm(CountsOf(k, s));
        bothGroups_[TermIndex(s, k)] = static_cast<std::uint8_t>(GenotypesOfBothGroups(CountsOf(k, s)));
        // ColumnsOf returns a const pointer, so its offset is applied to the writable base.
        // Position 3 + c of the record then lies c * PaddedSnps() entries further on.
        std::int32_t* columns = recordColumns_.data() + (ColumnsOf(k, s) - recordColumns_.data());
        for (int c = 0; c < 6; ++c) columns[static_cast<std::size_t>(c) * PaddedSnps()] = CountsOf(k, s)[3 + c];
      }
    }
  }
  // Without sampling the keys stay empty, so sampleBelow has to be tested before any of them is
  // read.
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
    // The stride is the same for both kernels, so a reader finds stratum k without knowing what
    // kind the strata before it are.
    std::int32_t* out = counts.data() + stride * static_cast<std::size_t>(k);
    if (stratum.countsCalls()) {
      kernel_.countTile3(stratum.arena(), a, first, end, out);
    } else {
      kernel_.countTile(stratum.arena(), a, first, end, out);
    }
  }
}

// The runs only point into `counts` and the members, so they describe the block counted last and
// go stale with the next CountRun.
void StratifiedScreener::StrataOfRun(std::int32_t a, std::int32_t first, const std::vector<std::int32_t>& counts,
                                     std::vector<StratumRun>& runs) const {
  const std::size_t stride = static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls;
  runs.clear();
  for (int k = 0; k < strata_; ++k) {
    const ArenaStore& stratum = store_.stratum(k);
    StratumRun run;
    run.counts = counts.data() + stride * static_cast<std::size_t>(k);
    run.withCalls = stratum.countsCalls();
    if (!run.withCalls) {
      // A stratum of complete data with one group only adds 0 to every test.
      run.complete = ownEstimates_.empty() ? nullptr : ownEstimates_[static_cast<std::size_t>(k)].get();
      // After a skip, an index into `runs` is no longer the stratum's number, and `runs` may even
      // end up empty.
      if (run.complete == nullptr) continue;
      run.recordA = CountsOf(k, a);
      run.recordsB = CountsOf(k, first);
      run.termA = snpTerms_[TermIndex(a, k)];
      run.termsB = snpTerms_.data() + TermIndex(first, k);
      run.bothA = bothGroups_[TermIndex(a, k)];
      run.bothB = bothGroups_.data() + TermIndex(first, k);
      run.stride = 1;
      run.columnsB = ColumnsOf(k, first);
      run.columnStride = static_cast<std::int64_t>(PaddedSnps());
    }
    runs.push_back(run);
  }
}

// Unlike StrataOfRun this covers every stratum, since the literal statistics expect strata_
// consecutive tables.
void StratifiedScreener::TablesOf(std::int32_t a, std::int32_t b, int bit, const std::vector<std::int32_t>& counts,
                                  std::int32_t* tables) const {
  const std::size_t stride = static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls;
  for (int k = 0; k < strata_; ++k) {
    StratumRun run;
    run.counts = counts.data() + stride * static_cast<std::size_t>(k);
    run.withCalls = store_.stratum(k).countsCalls();
    if (!run.withCalls) {
      run.recordA = CountsOf(k, a);
      // TableOf adds the partner's offset itself, so it needs the start of the block: for b = 105
      // and bit 5 that is SNP 100.
      run.recordsB = CountsOf(k, b - bit);  // the run's first partner's
    }
    StratifiedFilter::TableOf(run, bit, tables + kPairTableSize * k);
  }
}

StratifiedFilter::TopCuts StratifiedScreener::CutsNow() const {
  StratifiedFilter::TopCuts cuts;
  // An absent list leaves its cut at +inf, which no finite statistic reaches, so it keeps no pair.
  // The two lists are checked separately: the interaction list may exist while the full one has
  // capacity 0.
  if (in_.top == nullptr) return cuts;
  if (in_.top->capacity() > 0) cuts.full = in_.top->StatisticCut();
  if (in_.top->interaction() != nullptr) cuts.interaction = in_.top->interaction()->StatisticCut();
  return cuts;
}

// Expects tables already in the order of a and b, because records and candidates store them that
// way.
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
    recorded = recorded || in_.rule.MeetsInteractionTest(test);
    const TopCollector* interaction = in_.top != nullptr ? in_.top->interaction() : nullptr;
    // A smaller log p is stronger, and a tie with the cut still becomes a candidate.
    if (interaction != nullptr && logP <= interaction->LogPCut()) {
      result.topCandidates.push_back(MakeInteractionCandidate(a, b, statistics, tables, test, strata_));
    }
  }
  // Written only after both tests have had their say, so a pair that meets both is recorded once.
  if (recorded) records.push_back({a, b, statistics});
  if (in_.top != nullptr && in_.top->capacity() > 0 && logPFull <= in_.top->LogPCut()) {
    result.topCandidates.push_back(MakeTopCandidate(a, b, statistics, tables, in_.rule.testsInteraction(), strata_));
  }
}

// A sampled pair the filter ruled out: only its p-values for the QQ plots.
void StratifiedScreener::TakeSampledOnly(const std::int32_t* tables, TileResult& result) const {
  // Appends to the same lists as Take, so a sampled pair adds the same number of p-values
  // whichever way it goes.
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
  // Turning changes the tables in place, so it may be done once per filling. Row 5 with key 40 and
  // partner 9 with key 12 come back as (9, 5).
  if (in_.snpKeys == nullptr || in_.snpKeys[a] < in_.snpKeys[b]) return {a, b};
  for (int k = 0; k < strata_; ++k) TransposePairTable(tables + static_cast<std::ptrdiff_t>(kPairTableSize) * k);
  return {b, a};
}

void StratifiedScreener::Screen(const Tile& tile, TileResult& result) const {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(kRunPartners) * kCountedCellsWithCalls *
                                   static_cast<std::size_t>(strata_));
  std::vector<std::int32_t> tables(static_cast<std::size_t>(kPairTableSize) * static_cast<std::size_t>(strata_));
  std::vector<StratumRun> runs;
  runs.reserve(static_cast<std::size_t>(strata_));
  constexpr std::int32_t kRows = ScreenPlan::kBandRows;
  // Blocks of columns are the outer loop, so a row's records arrive in pieces and are gathered
  // here by row. The tile may not have more than kBandRows rows.
  std::vector<PairRecord> rowRecords[kRows];
  for (std::int32_t run = tile.firstColumn; run < tile.endColumn; run += kRunPartners) {
    const std::int32_t runEnd = std::min(run + kRunPartners, tile.endColumn);
    for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
      if (!in_.rule.PassesGate(in_.marginal[a])) continue;
      // Partners start after the row, so no pair is met twice or with itself. For the block 64 to
      // 127 and a = 70, bit 0 stands for SNP 71 and 57 partners remain.
      const std::int32_t first = std::max(run, a + 1);
      if (first >= runEnd) continue;
      std::uint64_t tested = 0, sampled = 0;
      for (std::int32_t b = first; b < runEnd; ++b) {
        const bool gated = in_.rule.PassesGate(in_.marginal[b]);
        tested |= static_cast<std::uint64_t>(gated) << (b - first);
        const bool inSample = gated && in_.sampleBelow != 0 &&
                              InSample(sampleKeys_[static_cast<std::size_t>(a)],
                                       sampleKeys_[static_cast<std::size_t>(b)], in_.sampleBelow);
        sampled |= static_cast<std::uint64_t>(inSample) << (b - first);
      }
      if (in_.gapBp > 0) {
        tested &= ~PartnersWithinGap(in_, a, first, runEnd);
        // Keeps the sample within the tested pairs; otherwise a pair too close together could
        // still reach the p-value lists.
        sampled &= tested;
      }
      if (tested == 0) continue;
      // Counted before the filter, so pairs it rules out still count as tested.
      result.pairsTested += std::popcount(tested);
      // Counts the whole block, including partners whose bit is clear; the masks apply only
      // afterwards.
      CountRun(a, first, runEnd, counts);
      std::uint64_t kept = tested;
      if (filter_ != nullptr) {
        StrataOfRun(a, first, counts, runs);
        // Read once per run of partners: the top lists' cuts only tighten meanwhile.
        kept &= filter_->Keep(runs.data(), static_cast<int>(runs.size()), runEnd - first, CutsNow());
      }
      // Takes the lowest set bit and clears it each time. With kept 0100 and sampled 0101, bit 0
      // yields only its p-values and bit 2 gets the full treatment, also as a sampled pair.
      for (std::uint64_t keep = kept | sampled; keep != 0; keep &= keep - 1) {
        const int bit = std::countr_zero(keep);
        const std::int32_t b = first + bit;
        TablesOf(a, b, bit, counts, tables.data());
        // Such a pair is not turned, since neither its SNPs nor its tables are stored.
        if (((kept >> bit) & 1) == 0) {
          TakeSampledOnly(tables.data(), result);
          continue;
        }
        const auto [x, y] = AsTheDataSetOrders(a, b, tables.data());
        // Filed under the scanned row a, not x, because a turned pair's x may lie outside the
        // tile's rows.
        Take(x, y, tables.data(), ((sampled >> bit) & 1) != 0, rowRecords[a - tile.firstRow], result);
      }
    }
  }
  for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
    const auto& records = rowRecords[a - tile.firstRow];
    result.records.insert(result.records.end(), records.begin(), records.end());
    // Every row gets an end, even one that failed the gate. Rows with 2, 0 and 3 records give 2, 2
    // and 5 when the result starts empty.
    result.rowEnd.push_back(static_cast<std::uint32_t>(result.records.size()));
  }
  // Offered once for the whole tile, so its own candidates do not tighten the cuts it reads while
  // running.
  if (in_.top != nullptr) in_.top->Offer(result.topCandidates);
}

}  // namespace pairscreen
