#pragma once
// Takes screened tiles in any order and commits them in pair order: a band is committed
// once all its tiles are in, record by record into the association list, with the log
// told of every row. Whoever screens the tiles (one thread, several, a shard) gets the
// same records in the same order. A tile is handed in without waiting for a commit: one
// thread at a time commits, and whoever finds the next band complete while another
// commits leaves it to that one, which looks again before it stops.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "screen/association_list.h"
#include "screen/pair_screener.h"

namespace pairscreen {

class RunLog;

class OrderedSink {
 public:
  OrderedSink(const ScreenPlan& plan, AssociationList& list, RunLog& log);

  // Thread-safe. A failure while committing (a list that cannot grow) is rethrown here,
  // in the thread that committed, and no later band is committed after it.
  void Deliver(std::int64_t tileIndex, TileResult&& result);
  // The same for several tiles (results[i] of tile indices[i]), with one lock at most
  // and one count a band: a thread hands in what it screened in a row of tiles.
  void Deliver(std::span<const std::int64_t> indices, std::span<TileResult> results);

  std::int64_t pairsTested() const { return pairsTested_; }
  // The sampled full-test log p (and the interaction's, of the same pairs) and the
  // follow-up pairs of every committed band, in pair order; taken once the screen is over.
  std::vector<double> TakeSampledLogPFull() { return std::move(sampledLogPFull_); }
  std::vector<double> TakeSampledLogPInteraction() { return std::move(sampledLogPInteraction_); }
  std::vector<TablePair> TakeFollowUps() { return std::move(followUps_); }
  // The tables of the committed records that came with them, in record order.
  std::vector<std::array<std::int32_t, kPairTableSize>> TakeRecordTables() { return std::move(recordTables_); }

 private:
  bool NextBandComplete() const;
  // Commits the complete bands in order unless another thread is committing.
  void CommitReadyBands();
  void CommitBand(std::int32_t band);

  const ScreenPlan& plan_;
  AssociationList& list_;
  RunLog& log_;
  std::vector<std::vector<TileResult>> pending_;  // per band, once its first tile is in
  std::mutex pendingMutex_;                       // held while a tile is put in pending_
  std::vector<std::atomic<std::int32_t>> missing_;  // tiles of each band not yet in
  std::atomic<std::int32_t> nextBand_{0};
  std::atomic<bool> committing_{false};
  // Committing's own, as the association list and the log: touched by the thread that
  // commits only.
  std::int64_t pairsTested_ = 0;
  std::vector<double> sampledLogPFull_;
  std::vector<double> sampledLogPInteraction_;
  std::vector<TablePair> followUps_;
  std::vector<std::array<std::int32_t, kPairTableSize>> recordTables_;
  std::atomic<bool> failed_{false};
};

}  // namespace pairscreen
