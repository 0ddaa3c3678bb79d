#pragma once
// A progress line on standard error while pairs are screened: pairs done of all, pairs
// per second and the time left, redrawn at most four times a second. Nothing of it goes
// to standard output, so the console log is not touched.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace pairscreen {

class ProgressMeter {
 public:
  explicit ProgressMeter(std::int64_t totalPairs);
  // Thread-safe.
  void Advance(std::int64_t pairs);
  // Draws the last line and ends it.
  void Finish();

 private:
  void Draw(std::int64_t done, double seconds);

  std::int64_t total_;
  std::atomic<std::int64_t> done_{0};
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::int64_t> nextDrawMicros_{0};
  std::mutex drawMutex_;
};

}  // namespace pairscreen
