/*
 * Runs one job at a time on the calling thread and a fixed set of workers that sleep between jobs.
 * RunOnAll publishes a job under the mutex by raising generation_, and each worker compares that
 * number with the last one it saw. The last worker to finish wakes the caller through done_. A
 * thread-local flag marks threads inside a job, and PoolScope sets the pool that Active returns.
 */
#include "threads/parallel_for.h"

#include <sched.h>

#include <string>
#include <system_error>

#include "core/run_error.h"

namespace pairscreen {
namespace {

WorkerPool* activePool = nullptr;
thread_local bool inJob = false;

// Marks the thread as running a job for the job's length.
class JobMark {
 public:
  JobMark() : previous_(inJob) { inJob = true; }
  // Puts back the earlier value instead of false, so that an inner mark does not clear an outer
  // one.
  ~JobMark() { inJob = previous_; }
  JobMark(const JobMark&) = delete;
  JobMark& operator=(const JobMark&) = delete;

 private:
  bool previous_;
};

}  // namespace

int AvailableProcessors() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

WorkerPool::WorkerPool(int threads) {
  // The caller takes part as well: 4 threads need 3 workers, numbered 1 to 3.
  const int workers = threads > 1 ? threads - 1 : 0;
  workers_.reserve(static_cast<std::size_t>(workers));
  try {
    for (int w = 1; w <= workers; ++w) workers_.emplace_back([this, w] { Work(w); });
  } catch (const std::system_error& error) {
    const std::string reason = error.code().message();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The destructor does not run when a constructor throws, and destroying a thread that is still
    // joinable ends the process.
    for (std::thread& worker : workers_) worker.join();
    throw RunError("cannot start " + std::to_string(threads) + " threads: " + reason);
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::RunOnAll(const std::function<void(int)>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    running_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  {
    JobMark mark;
    job(0);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Workers call through a pointer to the caller's function object, so returning before running_
  // is 0 could leave them with a dangling pointer.
  done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
}

void WorkerPool::Work(int participant) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations keeps a worker from running the same job twice, and lets one that
      // reaches the wait after the notification still find the job.
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    {
      JobMark mark;
      (*job)(participant);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) done_.notify_one();
  }
}

WorkerPool* WorkerPool::Active() { return activePool; }

bool WorkerPool::InJob() { return inJob; }

PoolScope::PoolScope(WorkerPool& pool) : previous_(activePool) { activePool = &pool; }

// Restoring the previous pool lets scopes nest, provided they end in reverse order.
PoolScope::~PoolScope() { activePool = previous_; }

}  // namespace pairscreen
