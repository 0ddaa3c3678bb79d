// Pairs per second of the covariate-adjusted follow-up at n = 5000 samples with 10
// covariates: 1000 pairs on every thread, and on one thread for the per-core rate.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

// Times FitPairs over one simulated data set, built on first use and then shared by the runs at
// both thread counts. Phenotypes depend on two covariates and on no SNP, so the pairs carry no
// real association.
constexpr int kSamples = 5000;
constexpr int kCovariates = 10;
constexpr int kPairs = 1000;

struct BenchData {
  FollowupData data;
  std::vector<std::vector<std::uint8_t>> snps;
  // Holds pointers into the buffers of snps, so those vectors must outlive the pairs and not be
  // resized.
  std::vector<SnpPairCodes> pairs;
};

const BenchData& MakeData() {
  static const BenchData made = [] {
    BenchData b;
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit;
    b.data.covariates.resize(kSamples, kCovariates);
    for (int c = 0; c < kCovariates; ++c) {
      b.data.covariateNames.push_back(std::string(1, 'c').append(std::to_string(c)));
      // Columns 0, 3, 6 and 9 are 0/1 coin flips; the rest are standard normal.
      for (int i = 0; i < kSamples; ++i) b.data.covariates(i, c) = c % 3 == 0 ? unit(random) < 0.5 : normal(random);
    }
    for (int s = 0; s < 2 * kPairs; ++s) {
      const double maf = 0.05 + 0.45 * unit(random);
      std::binomial_distribution<int> genotype(2, maf);
      std::vector<std::uint8_t> codes(kSamples);
      // About 1% of codes are 3, outside the 0 to 2 that the binomial draws.
      for (auto& code : codes) code = unit(random) < 0.01 ? 3 : genotype(random);
      b.snps.push_back(std::move(codes));
    }
    for (int i = 0; i < kSamples; ++i) {
      // Logistic model: with both covariates 0, eta = -0.3 gives a probability of about 0.43.
      double eta = -0.3 + 0.2 * b.data.covariates(i, 1) - 0.3 * b.data.covariates(i, 0);
      b.data.phenotype.push_back(unit(random) < 1.0 / (1.0 + std::exp(-eta)));
    }
    // Filled only once snps is complete, as its growth is over; pair 3 takes SNPs 6 and 7.
    for (int p = 0; p < kPairs; ++p) b.pairs.push_back({b.snps[2 * p].data(), b.snps[2 * p + 1].data()});
    return b;
  }();
  return made;
}

void BM_FollowupPairs(benchmark::State& state) {
  const BenchData& b = MakeData();
  // Built outside the loop, so its cost is not timed.
  const FollowupSetup setup(b.data);
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(FitPairs(setup, b.pairs, threads));
  state.counters["pairs_per_second"] =
      benchmark::Counter(static_cast<double>(kPairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FollowupPairs)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pairscreen
