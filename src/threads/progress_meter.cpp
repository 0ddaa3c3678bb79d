/*
 * Adds up finished pairs from several threads in an atomic counter and redraws one line from it.
 * Advance limits how often a draw happens, while Finish draws regardless of the period. Both hold
 * drawMutex_ around Draw, so that lines do not mix.
 */
#include "threads/progress_meter.h"

#include <cstdio>

namespace pairscreen {
namespace {
constexpr std::int64_t kDrawPeriodMicros = 250000;

void PrintDuration(double seconds, char* out, std::size_t size) {
  // Rounds to the nearest second: 3725.6 becomes 3726 and prints as 1:02:06. A negative time, as
  // when done exceeds the total, prints as zero.
  const long long whole = seconds < 0 ? 0 : static_cast<long long>(seconds + 0.5);
  std::snprintf(out, size, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}
}  // namespace

ProgressMeter::ProgressMeter(std::int64_t totalPairs) : total_(totalPairs), start_(std::chrono::steady_clock::now()) {}

void ProgressMeter::Advance(std::int64_t pairs) {
  const std::int64_t done = done_.fetch_add(pairs, std::memory_order_relaxed) + pairs;
  const std::int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  std::int64_t next = nextDrawMicros_.load(std::memory_order_relaxed);
  // When several threads find the draw due, the exchange succeeds for one, which moves the
  // deadline on; the others return without waiting for the lock.
  if (micros < next || !nextDrawMicros_.compare_exchange_strong(next, micros + kDrawPeriodMicros)) return;
  std::lock_guard<std::mutex> lock(drawMutex_);
  Draw(done, static_cast<double>(micros) * 1e-6);
}

void ProgressMeter::Finish() {
  std::lock_guard<std::mutex> lock(drawMutex_);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  Draw(done_.load(), seconds);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ProgressMeter::Draw(std::int64_t done, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char left[32] = "--:--:--";
  // While the rate is 0 the dashes stay, which avoids a division by zero.
  if (rate > 0) PrintDuration(static_cast<double>(total_ - done) / rate, left, sizeof left);
  std::fprintf(stderr, "\rscreened %lld / %lld pairs (%.1f%%), %.3g pairs/s, %s left   ",
               static_cast<long long>(done), static_cast<long long>(total_),
               total_ > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total_) : 100.0, rate, left);
  std::fflush(stderr);
}

}  // namespace pairscreen
