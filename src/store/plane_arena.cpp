#include "store/plane_arena.h"

#include <sys/mman.h>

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
  allocated_ = (size + 63) / 64 * 64;
  if (allocated_ >= kMappedBytes) {
    // Fresh pages of an anonymous mapping are zero already, and the threads that fill
    // the arena fault them in side by side instead of one thread clearing it all first.
    void* mapping = ::mmap(nullptr, allocated_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    words_ = static_cast<Word*>(mapping);
    mapped_ = true;
    return;
  }
  words_ = static_cast<Word*>(std::aligned_alloc(64, allocated_));
  if (words_ == nullptr) throw std::bad_alloc();
  std::memset(words_, 0, size);
}

void PlaneArena::Free() {
  if (words_ == nullptr) return;
  if (mapped_) {
    ::munmap(words_, allocated_);
  } else {
    std::free(words_);
  }
  words_ = nullptr;
}

PlaneArena::~PlaneArena() { Free(); }

PlaneArena::PlaneArena(PlaneArena&& other) noexcept { *this = std::move(other); }

PlaneArena& PlaneArena::operator=(PlaneArena&& other) noexcept {
  if (this != &other) {
    Free();
    p_ = other.p_;
    nLongIntcase_ = other.nLongIntcase_;
    nLongIntctrl_ = other.nLongIntctrl_;
    caseWords_ = other.caseWords_;
    controlWords_ = other.controlWords_;
    planesPerGroup_ = other.planesPerGroup_;
    allocated_ = other.allocated_;
    mapped_ = other.mapped_;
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
