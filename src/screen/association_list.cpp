/*
 * Grows and fills the two parallel arrays of recorded pairs. An append calls Grow when count
 * reaches capacity, then writes the record's two indexes and three statistics and raises the count
 * last. Memory comes from the C allocator, so that realloc can extend the arrays, and Release
 * frees it.
 */
#include <cstdlib>
#include <new>
#include <string>

#include "screen/association_list.h"
#include "core/run_error.h"

namespace pairscreen {
namespace {
template <typename T>
T* Resize(T* array, std::size_t elements) {
  void* grown = std::realloc(array, elements * sizeof(T));
  // When realloc fails the old block stays valid and still belongs to the list, whose destructor
  // frees it.
  if (grown == nullptr) throw std::bad_alloc();
  return static_cast<T*>(grown);
}
}  // namespace

AssociationList::AssociationList(std::int32_t initialCapacity, std::int32_t maxCount)
    : capacity_(initialCapacity), maxCount_(maxCount) {
  // calloc of zero bytes may return null, which the check below would take for exhausted memory.
  if (capacity_ == 0) return;
  index_ = static_cast<std::int32_t*>(std::calloc(2 * static_cast<std::size_t>(capacity_), sizeof(std::int32_t)));
  statistic_ = static_cast<double*>(std::calloc(3 * static_cast<std::size_t>(capacity_), sizeof(double)));
  if (index_ == nullptr || statistic_ == nullptr) {
    // The destructor does not run when a constructor throws, so an array that was obtained is
    // freed here.
    Release();
    throw std::bad_alloc();
  }
}

AssociationList::~AssociationList() { Release(); }

void AssociationList::Release() {
  std::free(index_);
  index_ = nullptr;
  std::free(statistic_);
  statistic_ = nullptr;
}

void AssociationList::Grow() {
  if (count_ >= maxCount_) {
    throw RunError("more than " + std::to_string(maxCount_) +
                   " pairs met a threshold, more than the record list can count");
  }
  // A list made without capacity takes the usual initial capacity at its first record.
  const std::int64_t doubled = capacity_ == 0 ? kInitialCapacity : 2 * static_cast<std::int64_t>(capacity_);
  // Doubled in 64 bits, then held to the maximum: 1638400000 would double to 3276800000, beyond a
  // signed 32-bit count, and becomes 2147483647 under the default maximum.
  const std::int32_t capacity = static_cast<std::int32_t>(doubled < maxCount_ ? doubled : maxCount_);
  index_ = Resize(index_, 2 * static_cast<std::size_t>(capacity));
  statistic_ = Resize(statistic_, 3 * static_cast<std::size_t>(capacity));
  // Set only after both arrays have grown: if the second resize throws, the old capacity still
  // holds for both.
  capacity_ = capacity;
}

void AppendAssociationRecord(AssociationList& list, std::int32_t snpA, std::int32_t snpB,
                             double partialA, double partialB, double full) {
  if (list.count_ == list.capacity_) list.Grow();
  const std::size_t r = static_cast<std::size_t>(list.count_);
  list.index_[2 * r] = snpA;
  list.index_[2 * r + 1] = snpB;
  list.statistic_[3 * r] = partialA;
  list.statistic_[3 * r + 1] = partialB;
  list.statistic_[3 * r + 2] = full;
  ++list.count_;
}

}  // namespace pairscreen
