#include "store/arena_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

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

// A run of a batch's rows in which each group's samples fall in one word.
struct RowRun {
  std::int32_t begin, end;  // rows
  std::int32_t word[2];     // of each group's samples, -1 when the run has none
  bool shared[2];
  // Whether each group's samples are consecutive from the first in row order, as a
  // reader's rows are (then bit firstBit + t is the group's t-th row of the run).
  bool consecutive[2];
  std::int32_t firstSample[2];
  std::int32_t rows[2];
};

namespace {

std::vector<RowRun> CutIntoRuns(const RowBatch& batch) {
  std::vector<RowRun> runs;
  for (std::int32_t r = 0; r < batch.rows; ++r) {
    const RowSlot& slot = batch.slots[r];
    const int k = slot.group;
    const std::int32_t word = slot.sample / 64;
    if (runs.empty() || (runs.back().word[k] >= 0 && runs.back().word[k] != word)) {
      runs.push_back(RowRun{r, r, {-1, -1}, {false, false}, {true, true}, {0, 0}, {0, 0}});
    }
    RowRun& run = runs.back();
    run.end = r + 1;
    if (run.word[k] < 0) run.firstSample[k] = slot.sample;
    run.word[k] = word;
    run.shared[k] = run.shared[k] || slot.shared;
    run.consecutive[k] = run.consecutive[k] && slot.sample == run.firstSample[k] + run.rows[k];
    ++run.rows[k];
  }
  return runs;
}

// ORs bits into the word, atomically when another writer may share it.
void SetBits(Word* word, Word bits, bool shared) {
  if (bits == 0) return;
  if (shared) {
    std::atomic_ref<Word>(*word).fetch_or(bits, std::memory_order_relaxed);
  } else {
    *word |= bits;
  }
}

constexpr Word kLowBitOfEachByte = 0x0101010101010101ULL;

// Eight SNPs' codes of one row as the bytes of a word; past the batch's last SNP, code 2
// (which sets no bit).
Word EightCodes(const std::uint8_t* codes, std::int32_t count) {
  Word x = 0;
  if (count >= 8) {
    std::memcpy(&x, codes, sizeof x);
    return x;
  }
  for (int lane = 0; lane < 8; ++lane) x |= Word{lane < count ? codes[lane] : std::uint8_t{2}} << (8 * lane);
  return x;
}

}  // namespace

// SNP by SNP over the batch, so that a batch touches each SNP's planes once instead of
// every row touching every SNP. The rows are cut into runs in which each group's samples
// fall in one word, and each word is written once per run. Words that another writer may
// share are set atomically.
void ArenaStore::StoreRows(const RowBatch& batch) {
  const std::vector<RowRun> runs = CutIntoRuns(batch);
  bool consecutive = true;
  for (const RowRun& run : runs) consecutive = consecutive && run.consecutive[0] && run.consecutive[1];
  if (consecutive) {
    StoreRunsOfConsecutiveSamples(batch, runs);
  } else {
    StoreRunsRowByRow(batch, runs);
  }
}

// Eight SNPs at a time: the codes of eight of a group's rows (bytes of one word per row)
// become, in each byte lane, the eight bits of those rows for that lane's SNP, by
// branch-free tests of the code's two low bits; each lane's byte then lands at its rows'
// bit positions, which are consecutive.
void ArenaStore::StoreRunsOfConsecutiveSamples(const RowBatch& batch, const std::vector<RowRun>& runs) {
  const std::int64_t stride = arena_.strideWords();
  std::vector<std::int32_t> rowsOf[2];
  for (const RowRun& run : runs) {
    for (int k = 0; k < 2; ++k) rowsOf[k].clear();
    for (std::int32_t r = run.begin; r < run.end; ++r) rowsOf[batch.slots[r].group].push_back(r);
    for (int k = 0; k < 2; ++k) {
      if (rowsOf[k].empty()) continue;
      const std::int32_t firstBit = run.firstSample[k] % 64;
      for (std::int32_t j = 0; j < batch.snps; j += 8) {
        const std::int32_t lanes = std::min(8, batch.snps - j);
        Word gathered[2][8] = {};  // [genotype][lane]
        for (std::size_t t = 0; t < rowsOf[k].size(); t += 8) {
          Word is0 = 0, is1 = 0;  // bit u of byte lane l: row t + u has genotype 0 (1) at SNP j + l
          for (std::size_t u = 0; u < 8 && t + u < rowsOf[k].size(); ++u) {
            const Word x = EightCodes(batch.codes + static_cast<std::int64_t>(rowsOf[k][t + u]) * batch.snps + j, lanes);
            // Codes 0, 1, 2: code 0 has neither low bit, code 1 bit 0 alone.
            is0 |= (~(x | (x >> 1)) & kLowBitOfEachByte) << u;
            is1 |= (x & ~(x >> 1) & kLowBitOfEachByte) << u;
          }
          const int shift = firstBit + static_cast<int>(t);
          for (int lane = 0; lane < lanes; ++lane) {
            gathered[0][lane] |= ((is0 >> (8 * lane)) & 0xFF) << shift;
            gathered[1][lane] |= ((is1 >> (8 * lane)) & 0xFF) << shift;
          }
        }
        for (int lane = 0; lane < lanes; ++lane) {
          Word* base = arena_.snp(batch.firstSnp) + (j + lane) * stride + run.word[k];
          for (int g = 0; g < 2; ++g) SetBits(base + arena_.PlaneOffset(g, k), gathered[g][lane], run.shared[k]);
        }
      }
    }
  }
}

// Any order of rows: within a run a SNP's bits are gathered without a branch on the
// genotype (which is as good as random).
void ArenaStore::StoreRunsRowByRow(const RowBatch& batch, const std::vector<RowRun>& runs) {
  // Per row, the row's bit in its group's word and 0 in the other group's.
  std::vector<Word> bits[2] = {std::vector<Word>(batch.rows), std::vector<Word>(batch.rows)};
  for (std::int32_t r = 0; r < batch.rows; ++r) {
    const RowSlot& slot = batch.slots[r];
    bits[slot.group][r] = Word{1} << (slot.sample % 64);
    bits[1 - slot.group][r] = 0;
  }
  const std::int64_t stride = arena_.strideWords();
  for (std::int32_t j = 0; j < batch.snps; ++j) {
    Word* base = arena_.snp(batch.firstSnp) + j * stride;
    const std::uint8_t* codes = batch.codes + j;
    for (const RowRun& run : runs) {
      Word gathered[2][2] = {};  // [genotype][group]
      for (std::int32_t r = run.begin; r < run.end; ++r) {
        const std::uint8_t code = codes[static_cast<std::int64_t>(r) * batch.snps];
        // Genotype 2 is what the other two planes leave: it sets no bit.
        const Word is0 = Word{0} - Word{code == 0};
        const Word is1 = Word{0} - Word{code == 1};
        for (int k = 0; k < 2; ++k) {
          gathered[0][k] |= is0 & bits[k][r];
          gathered[1][k] |= is1 & bits[k][r];
        }
      }
      for (int k = 0; k < 2; ++k) {
        if (run.word[k] < 0) continue;
        for (int g = 0; g < 2; ++g) SetBits(base + arena_.PlaneOffset(g, k) + run.word[k], gathered[g][k], run.shared[k]);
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
