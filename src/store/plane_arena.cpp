#include "store/plane_arena.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pairscreen {
namespace {
std::int64_t PadToVector(std::int32_t words) { return (static_cast<std::int64_t>(words) + 7) / 8 * 8; }
}  // namespace

PlaneArena::PlaneArena(std::int32_t p, std::int32_t nLongIntcase, std::int32_t nLongIntctrl, int planesPerGroup)
    : p_(p), nLongIntcase_(nLongIntcase), nLongIntctrl_(nLongIntctrl),
      caseWords_(PadToVector(nLongIntcase)), controlWords_(PadToVector(nLongIntctrl)),
      planesPerGroup_(planesPerGroup) {
  // One spare vector at the end lets kernels over-read a whole vector safely.
  const std::size_t size = bytes() + 64;
  words_ = static_cast<Word*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
  if (words_ == nullptr) throw std::bad_alloc();
  std::memset(words_, 0, size);
}

PlaneArena::~PlaneArena() { std::free(words_); }

PlaneArena::PlaneArena(PlaneArena&& other) noexcept { *this = std::move(other); }

PlaneArena& PlaneArena::operator=(PlaneArena&& other) noexcept {
  if (this != &other) {
    std::free(words_);
    p_ = other.p_;
    nLongIntcase_ = other.nLongIntcase_;
    nLongIntctrl_ = other.nLongIntctrl_;
    caseWords_ = other.caseWords_;
    controlWords_ = other.controlWords_;
    planesPerGroup_ = other.planesPerGroup_;
    words_ = std::exchange(other.words_, nullptr);
    other.p_ = 0;
  }
  return *this;
}

void PlaneArena::DropGenotype2Planes() {
  if (planesPerGroup_ != 3) return;
  const std::int64_t oldStride = strideWords();
  const std::int64_t newStride = 2 * (caseWords_ + controlWords_);
  // Blocks only move towards the start, each after the ones before it.
  for (std::int64_t s = 0; s < p_; ++s) {
    const Word* from = words_ + s * oldStride;
    Word* to = words_ + s * newStride;
    std::memmove(to, from, 2 * caseWords_ * sizeof(Word));
    std::memmove(to + 2 * caseWords_, from + 3 * caseWords_, 2 * controlWords_ * sizeof(Word));
  }
  planesPerGroup_ = 2;
  // The words past the new end must be zero for the kernels' spare vector.
  std::memset(words_ + p_ * newStride, 0, static_cast<std::size_t>(p_ * (oldStride - newStride)) * sizeof(Word));
}

}  // namespace pairscreen
