#pragma once
// The fast engine's genotype store: every plane the pair work reads, in one contiguous,
// 64-byte-aligned arena. Per SNP s the block at words() + s * strideWords holds
//   [genotype 0, cases | genotype 1, cases | genotype 0, controls | genotype 1, controls]
// each plane padded with zero words to a multiple of 8 words (one 512-bit vector).
// Genotype 2 is not stored: for checked input every sample carries exactly one genotype,
// so its count is the group size less the other two. An arena for data with missing calls
// has three planes per group instead, [genotype 0 | 1 | 2], and a sample in none of them
// has no call.

#include <cstddef>
#include <cstdint>

#include "core/genotype_types.h"

namespace pairscreen {

class PlaneArena {
 public:
  PlaneArena() = default;
  // Zero-filled; throws std::bad_alloc when the storage cannot be obtained.
  PlaneArena(std::int32_t p, std::int32_t nLongIntcase, std::int32_t nLongIntctrl, int planesPerGroup = 2);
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
  std::int64_t strideWords() const { return planesPerGroup_ * (caseWords_ + controlWords_); }
  int planesPerGroup() const { return planesPerGroup_; }

  Word* snp(std::int32_t s) { return words_ + s * strideWords(); }
  const Word* snp(std::int32_t s) const { return words_ + s * strideWords(); }
  // Plane of SNP s, genotype g (0 or 1; 2 with three planes per group), group k.
  Word* plane(std::int32_t s, int g, int k) { return snp(s) + PlaneOffset(g, k); }
  const Word* plane(std::int32_t s, int g, int k) const { return snp(s) + PlaneOffset(g, k); }
  std::int64_t PlaneOffset(int g, int k) const {
    return k == kCaseGroup ? g * caseWords_ : planesPerGroup_ * caseWords_ + g * controlWords_;
  }

  // Turns an arena of three planes per group into one of two, in place, dropping the
  // genotype 2 planes (for data that turned out to have no missing call).
  void DropGenotype2Planes();

  std::size_t bytes() const { return static_cast<std::size_t>(p_) * strideWords() * sizeof(Word); }

 private:
  std::int32_t p_ = 0;
  std::int32_t nLongIntcase_ = 0;
  std::int32_t nLongIntctrl_ = 0;
  std::int64_t caseWords_ = 0;
  std::int64_t controlWords_ = 0;
  // Arenas of this size and more are anonymous mappings.
  static constexpr std::size_t kMappedBytes = std::size_t{64} << 20;
  void Free();

  int planesPerGroup_ = 2;
  std::size_t allocated_ = 0;
  bool mapped_ = false;
  Word* words_ = nullptr;
};

}  // namespace pairscreen
