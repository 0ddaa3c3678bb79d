// Speed of decoding .bed bytes into bit planes (DecodeBedSnp and its kernels), for a
// batch of 64 SNPs whose planes are all distinct, as when a block of SNPs is loaded.
//
// Arguments: samples in the .fam, then the percentage of them left out of the analysis.
// Counters:
//   bytes_per_second  .bed bytes decoded per second on one core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/plink/bed_decode.h"
#include "core/genotype_types.h"

namespace pairscreen {
namespace {

constexpr std::int64_t kSnpsPerBatch = 64;

using Kernel = void (*)(const std::uint8_t*, const DecodeLayout&, const SnpPlaneTargets&);

struct Batch {
  DecodeLayout layout;
  std::vector<std::uint8_t> bytes;
  std::vector<Word> planeStorage;
  std::vector<SnpPlaneTargets> targets;
};

// Random groups (cases and controls interleaved as in real data) and random codes.
Batch MakeBatch(std::int64_t samples, std::int64_t leftOutPercent) {
  std::mt19937_64 random(12345);
  std::vector<PlinkSample> fam(static_cast<std::size_t>(samples));
  std::int32_t next[2] = {0, 0};
  for (PlinkSample& sample : fam) {
    if (static_cast<std::int64_t>(random() % 100) < leftOutPercent) continue;
    sample.group = static_cast<std::int32_t>(random() % 2);
    sample.indexInGroup = next[sample.group]++;
  }
  Batch batch;
  batch.layout = MakeDecodeLayout(fam);
  batch.bytes.resize(static_cast<std::size_t>(kSnpsPerBatch * batch.layout.bytesPerSnp));
  for (std::uint8_t& byte : batch.bytes) byte = static_cast<std::uint8_t>(random());
  const std::int64_t wordsPerSnp = 3 * (batch.layout.words[0] + batch.layout.words[1]);
  batch.planeStorage.assign(static_cast<std::size_t>(kSnpsPerBatch * wordsPerSnp), 0);
  Word* next_plane = batch.planeStorage.data();
  for (std::int64_t s = 0; s < kSnpsPerBatch; ++s) {
    SnpPlaneTargets targets;
    for (int g = 0; g < 3; ++g) {
      for (int k = 0; k < 2; ++k) {
        targets.genotype[g][k] = next_plane;
        next_plane += batch.layout.words[k];
      }
    }
    batch.targets.push_back(targets);
  }
  return batch;
}

template <Kernel kKernel>
void Decode(benchmark::State& state) {
  if (kKernel == DecodeBedSnpBmi2 && !(DecodeBedSnpBmi2Available() && __builtin_cpu_supports("bmi2"))) {
    state.SkipWithError("no BMI2 on this processor");
    return;
  }
  Batch batch = MakeBatch(state.range(0), state.range(1));
  for (auto _ : state) {
    for (std::int64_t s = 0; s < kSnpsPerBatch; ++s) {
      kKernel(batch.bytes.data() + s * batch.layout.bytesPerSnp, batch.layout, batch.targets[static_cast<std::size_t>(s)]);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(batch.bytes.size()));
}

// As the loader decodes: each SNP's padding checked first (a .fam shorter than the .bed
// is refused), then decoded.
void DecodeBedSnpCheckingPadding(const std::uint8_t* bytes, const DecodeLayout& layout, const SnpPlaneTargets& out) {
  if (HasPaddingCalls(bytes, layout)) benchmark::DoNotOptimize(bytes);
  DecodeBedSnp(bytes, layout, out);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t samples : {1000, 1001, 5000, 20000, 20001, 100000}) {
    for (const std::int64_t leftOut : {0, 10}) b->Args({samples, leftOut});
  }
}

BENCHMARK(Decode<DecodeBedSnp>)->Name("DecodeBedSnp")->Apply(Sizes);
BENCHMARK(Decode<DecodeBedSnpCheckingPadding>)->Name("DecodeBedSnpCheckingPadding")->Apply(Sizes);
BENCHMARK(Decode<DecodeBedSnpBmi2>)->Name("DecodeBedSnpBmi2")->Apply(Sizes);
BENCHMARK(Decode<DecodeBedSnpPortable>)->Name("DecodeBedSnpPortable")->Apply(Sizes);

}  // namespace
}  // namespace pairscreen
