/*
 * Keeps one bit per sample in the plane of its genotype and works out counts and codes from those
 * bits. The constructor creates the planes, StoreRows or StoreSnp fills them, and the const
 * methods read them back. CountPairTable also needs BuildPopCountTable to have run; CountGenotypes
 * does not.
 */
#include "store/literal_store.h"

#include <algorithm>

#include "store/bit_count.h"

namespace pairscreen {

LiteralStore::LiteralStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl) : groupSize_{ncase, nctrl} {
  CreateGenotypePlanes(planes_, p, PlaneWordCount(ncase), PlaneWordCount(nctrl));
}

void LiteralStore::StoreRows(const RowBatch& batch) {
  for (std::int32_t r = 0; r < batch.rows; ++r) {
    const RowSlot& slot = batch.slots[r];
    const std::uint8_t* codes = batch.codes + static_cast<std::int64_t>(r) * batch.snps;
    for (std::int32_t j = 0; j < batch.snps; ++j) {
      // The code picks the plane, so it must be 0, 1 or 2; a 3 would reach the next SNP's genotype
      // 0 plane.
      SetGenotypeBit(planes_, batch.firstSnp + j, codes[j], slot.group, slot.sample);
    }
  }
}

void LiteralStore::StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) {
  for (int g = 0; g < 3; ++g) {
    for (int k = 0; k < 2; ++k) {
      std::copy_n(calls.genotype[g][k], PlaneWords(planes_, k), planes_.plane[PlaneIndex(snp, g, k)]);
    }
  }
}

void LiteralStore::CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const {
  for (int g = 0; g < 3; ++g) {
    cases[g] = PlaneBitCount(GetPlane(planes_, s, g, kCaseGroup), planes_.nLongIntcase);
    controls[g] = PlaneBitCount(GetPlane(planes_, s, g, kControlGroup), planes_.nLongIntctrl);
  }
}

// Counts all nine cells per group directly, so a sample without a call at either SNP falls in
// none.
void LiteralStore::CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const {
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        table[PairCell(k, i, j)] = PlaneAndBitCount(GetPlane(planes_, a, i, k), GetPlane(planes_, b, j, k),
                                                    PlaneWords(planes_, k));
      }
    }
  }
}

void LiteralStore::SnpCodes(std::int32_t s, std::uint8_t* codes) const {
  for (int k = 0; k < 2; ++k) {
    for (std::int32_t i = 0; i < groupSize_[k]; ++i) {
      // Stays when no plane has the sample's bit; sample 70 is tested at bit 6 of word 1.
      std::uint8_t code = kNoCall;
      for (int g = 0; g < 3; ++g) {
        if ((GetPlane(planes_, s, g, k)[i / 64] >> (i % 64)) & 1) code = static_cast<std::uint8_t>(g);
      }
      *codes++ = code;
    }
  }
}

}  // namespace pairscreen
