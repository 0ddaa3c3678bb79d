/*
 * Runs the screen's phases on several threads over one shared PlaneArena. CountSamples must come
 * first because it records the group sizes that CountGenotypes needs, then CreateStore builds the
 * arena and Load fills it. The per-SNP phases split the SNPs into blocks, and each SNP writes only
 * its own slots, so they need no locks.
 */
#include "engine/parallel_engine.h"

#include "engine/parallel_for.h"
#include "engine/parallel_input.h"
#include "engine/parallel_screen.h"

namespace pairscreen {
namespace {
// SNPs per task of the per-SNP phases.
constexpr std::int64_t kSnpsPerTask = 1024;

template <typename Work>
void ForEachSnp(int threads, std::int32_t p, Work&& work) {
  // Rounds up so that a partial last block gets a task: p = 2500 gives 3 tasks, the last covering
  // SNPs 2048 to 2499. The 64-bit sum cannot overflow for a p near the 32-bit limit.
  const std::int64_t tasks = (static_cast<std::int64_t>(p) + kSnpsPerTask - 1) / kSnpsPerTask;
  ParallelFor(threads, tasks, [&](std::int64_t task) {
    const std::int64_t end = std::min<std::int64_t>(p, (task + 1) * kSnpsPerTask);
    for (std::int64_t s = task * kSnpsPerTask; s < end; ++s) work(static_cast<std::int32_t>(s));
  });
}
}  // namespace

// A thread count of zero or less becomes 1.
ParallelEngine::ParallelEngine(int threads) : threads_(threads < 1 ? 1 : threads) {}

SampleCensus ParallelEngine::CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1) {
  SampleCensus census = ParallelCountSamples(list, n, p1, threads_);
  ncase_ = census.ncase;
  nctrl_ = census.nctrl;
  return census;
}

void ParallelEngine::CreateStore(std::int32_t p, const SampleCensus& census) {
  arena_ = PlaneArena(p, census.nLongIntcase, census.nLongIntctrl);
}

void ParallelEngine::Load(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                          const SampleCensus& census) {
  ParallelLoadGenotypes(list, dataSize, n, census, arena_, threads_);
}

// Only genotypes 0 and 1 are counted from planes; the third count is what remains of the group.
// With 100 cases, bit counts of 60 and 30 leave 10. A sample with neither bit set therefore counts
// as genotype 2.
void ParallelEngine::CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const {
  const std::int32_t groupSize[2] = {ncase_, nctrl_};
  const std::int32_t words[2] = {arena_.nLongIntcase(), arena_.nLongIntctrl()};
  std::int32_t* out[2] = {cases, controls};
  for (int k = 0; k < 2; ++k) {
    out[k][0] = PlaneBitCount(arena_.plane(s, 0, k), words[k]);
    out[k][1] = PlaneBitCount(arena_.plane(s, 1, k), words[k]);
    out[k][2] = groupSize[k] - out[k][0] - out[k][1];
  }
}

void ParallelEngine::MarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase,
                                  MarginalArrays& arrays) {
  const std::size_t snps = p > 0 ? static_cast<std::size_t>(p) : 0;
  // The arrays get their full size before the tasks start, since resizing during the loop would
  // invalidate the elements other threads are writing.
  arrays.genotypeEntropy.assign(snps, 0.0);
  arrays.jointEntropy.assign(snps, 0.0);
  arrays.marginal.assign(snps, 0.0);
  ForEachSnp(threads_, p, [&](std::int32_t s) {
    std::int32_t cases[3], controls[3];
    CountGenotypes(s, cases, controls);
    AccumulateGenotypeEntropies(cases, controls, n, arrays.genotypeEntropy[s], arrays.jointEntropy[s]);
  });
  FinishMarginalTest(p, n, ncase, arrays);
}

void ParallelEngine::FillGenotypeCounts(std::int32_t p, std::int32_t* genotypeCounts) {
  ForEachSnp(threads_, p, [&](std::int32_t s) {
    std::int32_t cases[3], controls[3];
    CountGenotypes(s, cases, controls);
    // A record holds three genotype totals, then a case and control pair per genotype. Cases 60,
    // 30, 10 and controls 50, 40, 10 give 110, 70, 20, 60, 50, 30, 40, 10, 10.
    std::int32_t* record = genotypeCounts + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
    for (int g = 0; g < 3; ++g) {
      record[3 + 2 * g] = cases[g];
      record[4 + 2 * g] = controls[g];
      record[g] = cases[g] + controls[g];
    }
  });
}

void ParallelEngine::ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase, std::int32_t nctrl,
                                 const std::int32_t* genotypeCounts, const double* marginal,
                                 std::int32_t* /*pairTable*/, AssociationList& list) {
  // The inputs point to the arena and the caller's arrays, so these must stay alive and unchanged
  // while the threads run. The caller's single pair table is not used.
  const ScreenInputs inputs{&arena_, p, n, ncase, nctrl, genotypeCounts, marginal};
  ParallelScreenPairs(inputs, list, threads_);
}

}  // namespace pairscreen
