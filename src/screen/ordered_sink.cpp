#include "screen/ordered_sink.h"

#include "core/run_log.h"

namespace pairscreen {

OrderedSink::OrderedSink(const ScreenPlan& plan, AssociationList& list, RunLog& log)
    : plan_(plan), list_(list), log_(log), pending_(static_cast<std::size_t>(plan.bandCount())),
      missing_(static_cast<std::size_t>(plan.bandCount())) {
  for (std::int32_t band = 0; band < plan.bandCount(); ++band) missing_[band] = plan.TilesInBand(band);
}

void OrderedSink::Deliver(std::int64_t tileIndex, TileResult&& result) {
  Deliver(std::span<const std::int64_t>(&tileIndex, 1), std::span<TileResult>(&result, 1));
}

void OrderedSink::Deliver(std::span<const std::int64_t> indices, std::span<TileResult> results) {
  if (failed_) return;
  std::vector<std::int32_t> bands(indices.size());
  bool anyResult = false;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    bands[i] = plan_.TileAt(indices[i]).band;
    anyResult = anyResult || !results[i].empty();
  }
  // An empty tile is only counted: where nothing passes the gate, millions of them
  // cost no storage, no lock and no commit.
  if (anyResult) {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (results[i].empty()) continue;
      auto& band = pending_[bands[i]];
      if (band.empty()) band.resize(static_cast<std::size_t>(plan_.TilesInBand(bands[i])));
      band[indices[i] - plan_.FirstTileOfBand(bands[i])] = std::move(results[i]);
    }
  }
  // The tile that completes a band (the next or a later one) starts a commit; a band
  // completed while another thread commits is seen by that thread's last look.
  bool completed = false;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t end = i + 1;
    while (end < indices.size() && bands[end] == bands[i]) ++end;
    const auto tiles = static_cast<std::int32_t>(end - i);
    if (missing_[bands[i]].fetch_sub(tiles) == tiles) completed = true;
    i = end;
  }
  if (completed) CommitReadyBands();
}

bool OrderedSink::NextBandComplete() const {
  const std::int32_t band = nextBand_;
  return band < plan_.bandCount() && missing_[band] == 0;
}

void OrderedSink::CommitReadyBands() {
  while (NextBandComplete()) {
    if (committing_.exchange(true)) return;
    try {
      while (NextBandComplete()) {
        CommitBand(nextBand_);
        ++nextBand_;
      }
    } catch (...) {
      // The run ends with this failure; committing_ stays set, so no later band follows.
      failed_ = true;
      throw;
    }
    committing_ = false;
  }
}

// Row by row, each row's records tile after tile: the order of the literal pair loop.
void OrderedSink::CommitBand(std::int32_t band) {
  std::vector<TileResult>& tiles = pending_[band];
  // Only tiles with records take part in the row loop, which would otherwise visit every
  // tile of the band for each of its rows.
  std::vector<std::size_t> withRecords;
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    if (!tiles[t].records.empty()) withRecords.push_back(t);
  }
  std::vector<std::uint32_t> next(tiles.size(), 0);
  const std::int32_t firstRow = plan_.BandFirstRow(band);
  for (std::int32_t a = firstRow; a < plan_.BandEndRow(band); ++a) {
    for (const std::size_t t : withRecords) {
      const std::uint32_t end = tiles[t].rowEnd[a - firstRow];
      for (; next[t] < end; ++next[t]) {
        const PairRecord& r = tiles[t].records[next[t]];
        AppendAssociationRecord(list_, r.snpA, r.snpB, r.statistics.partialA, r.statistics.partialB,
                                r.statistics.full);
        // A stratified screen's record has one table per stratum, in a row.
        const std::vector<std::array<std::int32_t, kPairTableSize>>& tables = tiles[t].recordTables;
        const std::size_t strata = tables.size() / tiles[t].records.size();
        for (std::size_t k = 0; k < strata; ++k) recordTables_.push_back(tables[next[t] * strata + k]);
      }
    }
    log_.RowScreened(a);
  }
  for (const TileResult& tile : tiles) {
    pairsTested_ += tile.pairsTested;
    sampledLogPFull_.insert(sampledLogPFull_.end(), tile.sampledLogPFull.begin(), tile.sampledLogPFull.end());
    sampledLogPInteraction_.insert(sampledLogPInteraction_.end(), tile.sampledLogPInteraction.begin(),
                                   tile.sampledLogPInteraction.end());
  }
  // Follow-ups row by row, as the records: tiles split each row's partners.
  std::vector<std::size_t> withFollowUps;
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    if (!tiles[t].followUps.empty()) withFollowUps.push_back(t);
  }
  std::vector<std::size_t> nextFollowUp(tiles.size(), 0);
  for (std::int32_t a = firstRow; a < plan_.BandEndRow(band); ++a) {
    for (const std::size_t t : withFollowUps) {
      const auto& followUps = tiles[t].followUps;
      for (; nextFollowUp[t] < followUps.size() && plan_.RowOfPair(followUps[nextFollowUp[t]].snpA, followUps[nextFollowUp[t]].snpB) == a; ++nextFollowUp[t]) {
        followUps_.push_back(followUps[nextFollowUp[t]]);
      }
    }
  }
  tiles = std::vector<TileResult>();
}

}  // namespace pairscreen
