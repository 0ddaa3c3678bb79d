#include "store/arena_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

#include "store/bit_count.h"

namespace pairscreen {
namespace {

// The samples set in both planes. Counted by the processor, not through the literal
// program's look-up table, which only its run fills: a merge of shards counts tables
// without ever screening.
std::int32_t PlaneAndCount(const Word* wordsA, const Word* wordsB, std::int32_t wordCount) {
  std::int32_t sum = 0;
  for (std::int32_t w = 0; w < wordCount; ++w) sum += std::popcount(wordsA[w] & wordsB[w]);
  return sum;
}

}  // namespace

ArenaStore::ArenaStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl, bool missingCalls)
    : groupSize_{ncase, nctrl}, arena_(p, PlaneWordCount(ncase), PlaneWordCount(nctrl), missingCalls ? 3 : 2) {}

// SNP by SNP over the batch, so that a batch touches each SNP's planes once instead of
// every row touching every SNP. Words that another writer may share are set atomically.
void ArenaStore::StoreRows(const RowBatch& batch) {
  const std::int64_t stride = arena_.strideWords();
  for (std::int32_t j = 0; j < batch.snps; ++j) {
    Word* base = arena_.snp(batch.firstSnp) + j * stride;
    const std::uint8_t* codes = batch.codes + j;
    for (std::int32_t r = 0; r < batch.rows; ++r) {
      const std::uint8_t code = codes[static_cast<std::int64_t>(r) * batch.snps];
      if (code > 1) continue;  // genotype 2 is what the other two planes leave
      const RowSlot& slot = batch.slots[r];
      Word* word = base + arena_.PlaneOffset(code, slot.group) + slot.sample / 64;
      const Word bit = Word{1} << (slot.sample % 64);
      if (slot.shared) {
        std::atomic_ref<Word>(*word).fetch_or(bit, std::memory_order_relaxed);
      } else {
        *word |= bit;
      }
    }
  }
}

void ArenaStore::StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) {
  const std::int32_t words[2] = {arena_.nLongIntcase(), arena_.nLongIntctrl()};
  for (int g = 0; g < arena_.planesPerGroup(); ++g) {
    for (int k = 0; k < 2; ++k) std::copy_n(calls.genotype[g][k], words[k], arena_.plane(snp, g, k));
  }
  // Whether every sample has a call: the union of the planes is all of each group.
  for (int k = 0; k < 2 && !sawMissingCall_.load(std::memory_order_relaxed); ++k) {
    for (std::int32_t w = 0; w < words[k]; ++w) {
      const std::int32_t inWord = std::min(64, groupSize_[k] - 64 * w);
      const Word all = inWord >= 64 ? ~Word{0} : (Word{1} << inWord) - 1;
      if ((calls.genotype[0][k][w] | calls.genotype[1][k][w] | calls.genotype[2][k][w]) != all) {
        sawMissingCall_.store(true, std::memory_order_relaxed);
        break;
      }
    }
  }
}

void ArenaStore::CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const {
  const std::int32_t words[2] = {arena_.nLongIntcase(), arena_.nLongIntctrl()};
  std::int32_t* out[2] = {cases, controls};
  for (int k = 0; k < 2; ++k) {
    out[k][0] = PlaneBitCount(arena_.plane(s, 0, k), words[k]);
    out[k][1] = PlaneBitCount(arena_.plane(s, 1, k), words[k]);
    out[k][2] = countsCalls() ? PlaneBitCount(arena_.plane(s, 2, k), words[k]) : groupSize_[k] - out[k][0] - out[k][1];
  }
}

void ArenaStore::SnpCodes(std::int32_t s, std::uint8_t* codes) const {
  for (int k = 0; k < 2; ++k) {
    const Word* g0 = arena_.plane(s, 0, k);
    const Word* g1 = arena_.plane(s, 1, k);
    const Word* g2 = countsCalls() ? arena_.plane(s, 2, k) : nullptr;
    for (std::int32_t i = 0; i < groupSize_[k]; ++i) {
      const Word bit = Word{1} << (i % 64);
      const std::int32_t w = i / 64;
      std::uint8_t code = 2;  // complete data: what genotypes 0 and 1 leave
      if (g0[w] & bit) {
        code = 0;
      } else if (g1[w] & bit) {
        code = 1;
      } else if (g2 != nullptr && !(g2[w] & bit)) {
        code = kNoCall;
      }
      *codes++ = code;
    }
  }
}

bool ArenaStore::DropPlanesIfComplete() {
  // A store filled by SNP knows whether a call was missing; StoreSnp is its only filling
  // for three planes per group.
  if (!countsCalls() || sawMissingCall_.load()) return false;
  arena_.DropGenotype2Planes();
  return true;
}

void ArenaStore::CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const {
  const std::int32_t words[2] = {arena_.nLongIntcase(), arena_.nLongIntctrl()};
  std::int32_t countsA[kGenotypeCountsSize], countsB[kGenotypeCountsSize];
  for (const auto& [snp, record] : {std::pair{a, countsA}, std::pair{b, countsB}}) {
    std::int32_t cases[3], controls[3];
    CountGenotypes(snp, cases, controls);
    for (int g = 0; g < 3; ++g) {
      record[GenotypeCountPosition(g, 0)] = cases[g];
      record[GenotypeCountPosition(g, 1)] = controls[g];
      record[g] = cases[g] + controls[g];
    }
  }
  if (countsCalls()) {
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          table[PairCell(k, i, j)] = PlaneAndCount(arena_.plane(a, i, k), arena_.plane(b, j, k), words[k]);
        }
      }
    }
    return;
  }
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        table[PairCell(k, i, j)] = PlaneAndCount(arena_.plane(a, i, k), arena_.plane(b, j, k), words[k]);
      }
    }
  }
  DerivePairTableCells(table, countsA, countsB);
}

}  // namespace pairscreen
