/*
 * Records six genotype counts for every SNP but passes planes on to the arena store only for the
 * held ones. StoreSnp fills both; CountGenotypes then answers from the counts for the whole data
 * set, while pair tables and codes go through Held, which turns a data-set index into an arena
 * index. Both constructors end in the one that takes an ordered SNP list, and that order fixes the
 * arena positions.
 */
#include "store/subset_store.h"

#include "core/internal_error.h"

#include "store/bit_count.h"

namespace pairscreen {

std::int32_t SpanSnpCount(const std::vector<SnpSpan>& spans) {
  std::int32_t count = 0;
  for (const SnpSpan& span : spans) count += span.end - span.first;
  return count;
}

namespace {

std::vector<std::int32_t> SnpsOfSpans(const std::vector<SnpSpan>& spans) {
  std::vector<std::int32_t> snps;
  snps.reserve(static_cast<std::size_t>(SpanSnpCount(spans)));
  for (const SnpSpan& span : spans) {
    for (std::int32_t s = span.first; s < span.end; ++s) snps.push_back(s);
  }
  return snps;
}

}  // namespace

SubsetStore::SubsetStore(std::int32_t p, const std::vector<SnpSpan>& held, std::int32_t ncase, std::int32_t nctrl)
    : SubsetStore(InOrder{SnpsOfSpans(held)}, p, ncase, nctrl) {}

SubsetStore::SubsetStore(const InOrder& held, std::int32_t p, std::int32_t ncase, std::int32_t nctrl)
    : p_(p), groupSize_{ncase, nctrl}, localOf_(static_cast<std::size_t>(p), -1), globalOf_(held.snps),
      counts_(static_cast<std::size_t>(p) * 6, 0),
      held_(static_cast<std::int32_t>(held.snps.size()), ncase, nctrl, true) {
  // The inverse of globalOf_: for held SNPs 4, 9 and 7, localOf_[9] becomes 1, and SNPs not listed
  // stay at -1.
  for (std::size_t l = 0; l < globalOf_.size(); ++l) localOf_[globalOf_[l]] = static_cast<std::int32_t>(l);
}

void SubsetStore::StoreRows(const RowBatch&) {
  throw InternalError("a subset store is filled by SNP only");
}

void SubsetStore::StoreSnp(std::int32_t snp, const SnpCallPlanes& calls) {
  const std::int32_t words[2] = {PlaneWordCount(groupSize_[0]), PlaneWordCount(groupSize_[1])};
  // Six cells per SNP: those of SNP 2 are 12 to 17, and its controls of genotype 1 are counted in
  // cell 16.
  std::int32_t* record = counts_.data() + 6 * static_cast<std::size_t>(snp);
  for (int k = 0; k < 2; ++k) {
    for (int g = 0; g < 3; ++g) record[3 * k + g] = PlaneBitCount(calls.genotype[g][k], words[k]);
  }
  if (localOf_[snp] >= 0) held_.StoreSnp(localOf_[snp], calls);
}

void SubsetStore::CountGenotypes(std::int32_t s, std::int32_t cases[3], std::int32_t controls[3]) const {
  const std::int32_t* record = counts_.data() + 6 * static_cast<std::size_t>(s);
  for (int g = 0; g < 3; ++g) {
    cases[g] = record[g];
    controls[g] = record[3 + g];
  }
}

std::int32_t SubsetStore::Held(std::int32_t s) const {
  // Without this check the -1 of an SNP that is not held would reach the arena store as an index.
  if (localOf_[s] < 0) throw InternalError("a subset store was asked for a SNP it does not hold");
  return localOf_[s];
}

void SubsetStore::CountPairTable(std::int32_t a, std::int32_t b, std::int32_t* table) const {
  held_.CountPairTable(Held(a), Held(b), table);
}

void SubsetStore::SnpCodes(std::int32_t s, std::uint8_t* codes) const { held_.SnpCodes(Held(s), codes); }

void SubsetStore::Release() {
  held_.Release();
  // Assigning an empty vector gives the memory back, which clear() would not do. The genotype
  // counts are gone afterwards.
  counts_ = std::vector<std::int32_t>();
}

void SubsetStore::DropPlanesIfComplete() {
  for (std::int32_t s = 0; s < p_; ++s) {
    const std::int32_t* record = counts_.data() + 6 * static_cast<std::size_t>(s);
    // A group whose three counts fall short of its size has a missing call, and one such SNP keeps
    // the planes of all. An SNP not stored yet counts 0, so this belongs after the last StoreSnp.
    if (record[0] + record[1] + record[2] != groupSize_[0] || record[3] + record[4] + record[5] != groupSize_[1]) {
      return;
    }
  }
  held_.DropPlanesIfComplete();
}

}  // namespace pairscreen
