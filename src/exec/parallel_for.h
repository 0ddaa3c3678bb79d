#pragma once
// Work sharing: tasks handed out dynamically to a fixed number of threads. With one thread the loop runs on the calling thread, in order.

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pairscreen {

// Processors this process may run on (its CPU affinity mask), at least 1.
int AvailableProcessors();

// Calls task(index) for every index in [0, count) on up to `threads` threads, each index
// once, taken in ascending order from a shared counter. The first exception thrown by a
// task stops the handing out of further tasks and is rethrown here.
template <typename Task>
void ParallelFor(int threads, std::int64_t count, Task&& task) {
  if (threads <= 1 || count <= 1) {
    for (std::int64_t index = 0; index < count; ++index) task(index);
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto worker = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::int64_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) return;
      try {
        task(index);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  const int used = static_cast<int>(count < threads ? count : threads);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(used - 1));
  for (int t = 1; t < used; ++t) pool.emplace_back(worker);
  worker();
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Calls work(i) for every i in [0, count), in chunks of `chunk` consecutive indices handed
// out as ParallelFor hands out tasks.
template <typename Work>
void ForEachInChunks(int threads, std::int64_t count, Work&& work, std::int64_t chunk = 1024) {
  const std::int64_t tasks = (count + chunk - 1) / chunk;
  ParallelFor(threads, tasks, [&](std::int64_t task) {
    const std::int64_t end = count < (task + 1) * chunk ? count : (task + 1) * chunk;
    for (std::int64_t i = task * chunk; i < end; ++i) work(i);
  });
}

}  // namespace pairscreen
