// Many pairs on many threads: each thread has its own fitter and takes the next small
// batch of pairs from a shared counter, so that slow pairs do not hold the others up.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

constexpr std::size_t kBatch = 4;

}  // namespace

std::vector<PairFollowup> FitPairs(const FollowupSetup& setup, const std::vector<SnpPairCodes>& pairs,
                                   int threads) {
  std::vector<PairFollowup> results(pairs.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto work = [&]() {
    try {
      PairFollowupFitter fitter(setup);
      for (std::size_t first = next.fetch_add(kBatch); first < pairs.size(); first = next.fetch_add(kBatch)) {
        const std::size_t last = std::min(first + kBatch, pairs.size());
        for (std::size_t k = first; k < last; ++k) results[k] = fitter.Fit(pairs[k].codesA, pairs[k].codesB);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = pairs.size();
    }
  };
  const int count = std::max(1, std::min<int>(threads, static_cast<int>((pairs.size() + kBatch - 1) / kBatch)));
  std::vector<std::thread> pool;
  for (int t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return results;
}

std::vector<PairFollowup> FitPairs(const FollowupData& data, const std::vector<SnpPairCodes>& pairs,
                                   int threads) {
  const FollowupSetup setup(data);
  return FitPairs(setup, pairs, threads);
}

}  // namespace pairscreen
