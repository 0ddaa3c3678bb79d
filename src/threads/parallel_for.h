#pragma once
// Work sharing: tasks handed out dynamically to a fixed number of threads. The threads
// are started once, by a WorkerPool that the run creates before it writes anything, so
// that a thread that cannot be created fails the run at its start instead of aborting it
// halfway; every later loop reuses them. With one thread the loop runs on the calling
// thread, in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pairscreen {

// Processors this process may run on (its CPU affinity mask), at least 1.
int AvailableProcessors();

// threads - 1 worker threads that, with the calling thread, run one job at a time.
class WorkerPool {
 public:
  // Starts the workers. When one cannot be started, stops and joins those already
  // started and throws RunError "cannot start N threads: REASON".
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Calls job(participant) once for every participant in [0, threads()), participant 0
  // on the calling thread, and returns when every call has returned. job must not throw.
  void RunOnAll(const std::function<void(int)>& job);

  // The pool that ParallelFor uses, or nullptr outside a PoolScope.
  static WorkerPool* Active();
  // True on a thread that runs a job: a loop within a task runs on the task's thread.
  static bool InJob();

 private:
  void Work(int participant);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  int running_ = 0;
  bool stopping_ = false;
};

// Makes `pool` the one ParallelFor uses while the scope lives.
class PoolScope {
 public:
  explicit PoolScope(WorkerPool& pool);
  ~PoolScope();
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

 private:
  WorkerPool* previous_;
};

// Calls task(index) for every index in [0, count) on up to `threads` threads, each index
// once, taken in ascending order from a shared counter. The first exception thrown by a
// task stops the handing out of further tasks and is rethrown here. The threads are the
// active pool's; without one, a pool is started for this loop alone.
template <typename Task>
void ParallelFor(int threads, std::int64_t count, Task&& task) {
  if (threads <= 1 || count <= 1 || WorkerPool::InJob()) {
    for (std::int64_t index = 0; index < count; ++index) task(index);
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const int used = static_cast<int>(count < threads ? count : threads);
  const std::function<void(int)> job = [&](int participant) {
    if (participant >= used) return;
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
  if (WorkerPool* pool = WorkerPool::Active(); pool != nullptr) {
    pool->RunOnAll(job);
  } else {
    WorkerPool own(used);
    own.RunOnAll(job);
  }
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
