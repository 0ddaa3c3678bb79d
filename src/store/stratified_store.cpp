/*
 * Splits the bit planes of each incoming SNP by stratum and hands the parts to one arena store per
 * stratum, so that counts come back stratum by stratum or summed. The constructor fills members_,
 * which fixes the bit position of each sample within its stratum and group; the split in StoreSnp
 * and the reassembly in SnpCodes both rely on that one numbering. ScanStratifiedStore feeds two
 * such stores from a single StoreSnp call, the second under local SNP indices.
 */
#include "store/stratified_store.h"

#include <algorithm>

#include "core/internal_error.h"

namespace pairscreen {
namespace {

bool BitOf(const Word* plane, std::int32_t i) { return ((plane[i / 64] >> (i % 64)) & 1) != 0; }

}  // namespace

StratifiedStore::StratifiedStore(std::int32_t p, std::int32_t ncase, std::int32_t nctrl,
                                 const std::vector<std::int32_t>& sampleStrata, int strata)
    : p_(p), groupSize_{ncase, nctrl}, members_(static_cast<std::size_t>(strata)) {
  for (std::int32_t row = 0; row < ncase + nctrl; ++row) {
    const int group = row < ncase ? 0 : 1;
    // Controls are numbered from 0 again: with ncase = 3, row 4 is kept as control 1. Rows come in
    // ascending order, so each member list is ascending too.
    members_[static_cast<std::size_t>(sampleStrata[static_cast<std::size_t>(row)])][group].push_back(
        group == 0 ? row : row - ncase);
  }
  // Runs after the loop above because ncase(k) and nctrl(k) are the sizes of the member lists.
  for (int k = 0; k < strata; ++k) strata_.push_back(std::make_unique<ArenaStore>(p, this->ncase(k), this->nctrl(k), true));
}

void StratifiedStore::StoreRows(const RowBatch&) {
  throw InternalError("a stratified store is filled by SNP only");
}

void StratifiedStore::StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) {
  std::vector<Word> planes;
  for (std::size_t k = 0; k < strata_.size(); ++k) {
    const std::int32_t words[2] = {PlaneWordCount(ncase(static_cast<int>(k))), PlaneWordCount(nctrl(static_cast<int>(k)))};
    // Zeroed anew for each stratum, since the loop below only sets bits and would otherwise keep
    // those of the previous stratum.
    planes.assign(3 * static_cast<std::size_t>(words[0] + words[1]), 0);
    SnpCallPlanes own{};
    Word* next = planes.data();
    for (int g = 0; g < 3; ++g) {
      for (int group = 0; group < 2; ++group) {
        own.genotype[g][group] = next;
        const std::vector<std::int32_t>& members = members_[k][static_cast<std::size_t>(group)];
        for (std::size_t i = 0; i < members.size(); ++i) {
          // Packs the group's scattered samples together: if members[3] is 70, bit 6 of word 1 in
          // the full plane becomes bit 3 of word 0 here.
          if (BitOf(calls.genotype[g][group], members[i])) next[i / 64] |= Word{1} << (i % 64);
        }
        next += words[group];
      }
    }
    strata_[k]->StoreSnp(snp, own);
  }
}

void StratifiedStore::CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const {
  std::fill_n(cases, 3, 0);
  std::fill_n(controls, 3, 0);
  for (const auto& stratum : strata_) {
    std::int32_t c[3], d[3];
    stratum->CountGenotypes(s, c, d);
    for (int g = 0; g < 3; ++g) {
      cases[g] += c[g];
      controls[g] += d[g];
    }
  }
}

void StratifiedStore::CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const {
  // With 2 x 3 x 3 = 18 cells to a table, the table of stratum 2 starts at cell 36.
  for (std::size_t k = 0; k < strata_.size(); ++k) strata_[k]->CountPairTable(a, b, table + kPairTableSize * k);
}

void StratifiedStore::SnpCodes(std::int32_t s, std::uint8_t* codes) const {
  std::vector<std::uint8_t> own;
  for (std::size_t k = 0; k < strata_.size(); ++k) {
    const std::size_t cases = members_[k][0].size();
    // The arena store numbers its samples cases first, so own holds this stratum's cases and then
    // its controls.
    own.resize(cases + members_[k][1].size());
    strata_[k]->SnpCodes(s, own.data());
    for (std::size_t i = 0; i < own.size(); ++i) {
      const bool isCase = i < cases;
      const std::int32_t index = isCase ? members_[k][0][i] : members_[k][1][i - cases];
      // Back to store order, where all controls follow all cases: with 100 cases in the data set,
      // control 5 lands at codes[105].
      codes[isCase ? index : groupSize_[0] + index] = own[i];
    }
  }
}

void StratifiedStore::Release() {
  for (const auto& stratum : strata_) stratum->Release();
}

void StratifiedStore::DropPlanesIfComplete() {
  for (const auto& stratum : strata_) stratum->DropPlanesIfComplete();
}

ScanStratifiedStore::ScanStratifiedStore(const std::vector<std::int32_t>& scanned, std::int32_t p, std::int32_t ncase,
                                         std::int32_t nctrl, const std::vector<std::int32_t>& sampleStrata, int strata)
    : whole_(p, ncase, nctrl, sampleStrata, strata),
      scanned_(static_cast<std::int32_t>(scanned.size()), ncase, nctrl, sampleStrata, strata),
      localOf_(static_cast<std::size_t>(p), -1),
      globalOf_(scanned) {
  // SNPs outside the scan keep the -1 set above, which StoreSnp tests before it fills the second
  // store.
  for (std::size_t l = 0; l < scanned.size(); ++l) localOf_[static_cast<std::size_t>(scanned[l])] = static_cast<std::int32_t>(l);
}

void ScanStratifiedStore::StoreRows(const RowBatch&) {
  throw InternalError("a stratified store is filled by SNP only");
}

void ScanStratifiedStore::StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) {
  whole_.StoreSnp(snp, calls);
  const std::int32_t local = Local(snp);
  if (local >= 0) scanned_.StoreSnp(local, calls);
}

void ScanStratifiedStore::Release() {
  whole_.Release();
  scanned_.Release();
}

void ScanStratifiedStore::DropPlanesIfComplete() {
  whole_.DropPlanesIfComplete();
  scanned_.DropPlanesIfComplete();
}

}  // namespace pairscreen
