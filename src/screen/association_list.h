#pragma once
// The recorded pairs, in pair order.

#include <cstdint>

namespace pairscreen {

// Recorded pairs in two parallel arrays sharing one count and one capacity: the index
// array holds snpA, snpB of record r at 2r, 2r+1; the statistic array partialA,
// partialB, full at 3r, 3r+1, 3r+2. Capacity starts at 50000 and doubles. A list made
// with capacity 0 holds no memory until its first record (a process whose records go
// elsewhere, as a shard's go to its file).
class AssociationList {
 public:
  static constexpr std::int32_t kInitialCapacity = 50000;
  static constexpr std::int32_t kMaxCount = INT32_MAX;

  explicit AssociationList(std::int32_t initialCapacity = kInitialCapacity,
                           std::int32_t maxCount = kMaxCount);
  ~AssociationList();
  AssociationList(const AssociationList&) = delete;
  AssociationList& operator=(const AssociationList&) = delete;

  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  std::int32_t snpA(std::int32_t r) const { return index_[2 * static_cast<std::size_t>(r)]; }
  std::int32_t snpB(std::int32_t r) const { return index_[2 * static_cast<std::size_t>(r) + 1]; }
  const double* statistics(std::int32_t r) const { return statistic_ + 3 * static_cast<std::size_t>(r); }

  // Releases the index array, then the statistic array.
  void Release();

 private:
  friend void AppendAssociationRecord(AssociationList&, std::int32_t, std::int32_t, double,
                                      double, double);
  void Grow();

  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t maxCount_;
  std::int32_t* index_ = nullptr;
  double* statistic_ = nullptr;
};

// Throws a RunError when the list would hold more records than a signed 32-bit count
// can express, and std::bad_alloc when it cannot grow.
void AppendAssociationRecord(AssociationList& list, std::int32_t snpA, std::int32_t snpB,
                             double partialA, double partialB, double full);

}  // namespace pairscreen
