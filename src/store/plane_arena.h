#pragma once
// The fast engine's genotype store: every plane the pair work reads, in one contiguous,
// 64-byte-aligned arena. Per SNP s the block at words() + s * strideWords holds
//   [genotype 0, cases | genotype 1, cases | genotype 0, controls | genotype 1, controls]
// each plane padded with zero words to a multiple of 8 words (one 512-bit vector).
// Genotype 2 is not stored: for checked input every sample carries exactly one genotype,
// so its count is the group size less the other two.

#include <cstddef>
#include <cstdint>

#include "core/genotype_types.h"

namespace pairscreen {

class PlaneArena {
 public:
  PlaneArena() = default;
  // Zero-filled; throws std::bad_alloc when the storage cannot be obtained.
  PlaneArena(std::int32_t p, std::int32_t nLongIntcase, std::int32_t nLongIntctrl);
  ~PlaneArena();
  PlaneArena(const PlaneArena&) = delete;
  PlaneArena& operator=(const PlaneArena&) = delete;
  PlaneArena(PlaneArena&& other) noexcept;
  PlaneArena& operator=(PlaneArena&& other) noexcept;

  std::int32_t p() const { return p_; }
  std::int32_t nLongIntcase() const { return nLongIntcase_; }
  std::int32_t nLongIntctrl() const { return nLongIntctrl_; }
  // Padded words of one case plane and of one control plane (multiples of 8).
  std::int64_t caseWords() const { return caseWords_; }
  std::int64_t controlWords() const { return controlWords_; }
  std::int64_t strideWords() const { return 2 * caseWords_ + 2 * controlWords_; }

  Word* snp(std::int32_t s) { return words_ + s * strideWords(); }
  const Word* snp(std::int32_t s) const { return words_ + s * strideWords(); }
  // Plane of SNP s, genotype g (0 or 1), group k.
  Word* plane(std::int32_t s, int g, int k) { return snp(s) + PlaneOffset(g, k); }
  const Word* plane(std::int32_t s, int g, int k) const { return snp(s) + PlaneOffset(g, k); }
  std::int64_t PlaneOffset(int g, int k) const {
    return k == kCaseGroup ? g * caseWords_ : 2 * caseWords_ + g * controlWords_;
  }

  std::size_t bytes() const { return static_cast<std::size_t>(p_) * strideWords() * sizeof(Word); }

 private:
  std::int32_t p_ = 0;
  std::int32_t nLongIntcase_ = 0;
  std::int32_t nLongIntctrl_ = 0;
  std::int64_t caseWords_ = 0;
  std::int64_t controlWords_ = 0;
  Word* words_ = nullptr;
};

}  // namespace pairscreen
