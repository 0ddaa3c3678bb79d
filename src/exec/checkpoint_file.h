#pragma once
// A checkpoint of screened tiles: an append-only file of records, each its length, its
// CRC-32 and its bytes, so that a tile is in the file wholly or not at all. The first
// record names the run (a fingerprint of its inputs, settings and share); a file of
// another run is refused. Tiles are appended in batches, each made durable (fsync)
// before the next; a torn last record, as a killed run leaves it, is cut off on opening.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "exec/screened_tile.h"

namespace pairscreen {

class CheckpointFile {
 public:
  // Opens FILE, or creates it when absent or holding no complete first record. Throws
  // RunError when it cannot be opened, or when it holds another run's fingerprint.
  CheckpointFile(std::string path, const std::string& fingerprint);
  ~CheckpointFile();
  CheckpointFile(const CheckpointFile&) = delete;
  CheckpointFile& operator=(const CheckpointFile&) = delete;

  // The tiles the file held when opened (once).
  std::vector<ScreenedTile> TakeRestored() { return std::move(restored_); }

  // Thread-safe: queues the tile, and appends and syncs the queue when it is large or a
  // quarter second old.
  void Add(const ScreenedTile& tile);
  // Appends and syncs whatever is queued.
  void Flush();

 private:
  void WriteQueued();
  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn]] void Refuse(const std::string& what);

  std::string path_;
  int fd_ = -1;
  std::vector<ScreenedTile> restored_;
  std::mutex mutex_;
  std::string queued_;
  std::size_t queuedTiles_ = 0;
  std::chrono::steady_clock::time_point lastSync_;
};

}  // namespace pairscreen
