// The list of recorded pairs: growth past its initial capacity keeps every record in
// order, and a list at its largest count refuses another record without losing any.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/statistics.h"
#include "screen/association_list.h"
#include "screen/record_rule.h"
#include "core/run_error.h"

namespace pairscreen {
namespace {

// Distinct values for record r, so that a lost or moved record shows.
void AppendNumbered(AssociationList& list, std::int32_t r) {
  AppendAssociationRecord(list, r, r + 1, r * 0.5, r * 0.25 + 1.0, -static_cast<double>(r));
}

void ExpectNumberedRecords(const AssociationList& list, std::int32_t count) {
  ASSERT_EQ(list.count(), count);
  for (std::int32_t r = 0; r < count; ++r) {
    ASSERT_EQ(list.snpA(r), r) << "record " << r;
    ASSERT_EQ(list.snpB(r), r + 1) << "record " << r;
    ASSERT_EQ(list.statistics(r)[0], r * 0.5) << "record " << r;
    ASSERT_EQ(list.statistics(r)[1], r * 0.25 + 1.0) << "record " << r;
    ASSERT_EQ(list.statistics(r)[2], -static_cast<double>(r)) << "record " << r;
  }
}

TEST(AssociationListTest, GrowsByDoublingAndKeepsEveryRecordInOrder) {
  AssociationList list;
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 50000);
  // Records appended so far -> capacity expected after them.
  const struct {
    std::int32_t records;
    std::int32_t capacity;
  } steps[] = {{50000, 50000}, {50001, 100000}, {100000, 100000}, {100001, 200000}, {120001, 200000}};
  std::int32_t appended = 0;
  for (const auto& step : steps) {
    for (; appended < step.records; ++appended) AppendNumbered(list, appended);
    EXPECT_EQ(list.capacity(), step.capacity) << "after " << step.records << " records";
  }
  ExpectNumberedRecords(list, 120001);
}

TEST(AssociationListTest, RefusesRecordsBeyondItsLargestCountAndKeepsThoseHeld) {
  const struct {
    std::int32_t initialCapacity;
    std::int32_t maxCount;
  } cases[] = {{2, 5}, {3, 3}, {1, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "capacity " << c.initialCapacity << ", largest count "
                                      << c.maxCount);
    AssociationList list(c.initialCapacity, c.maxCount);
    for (std::int32_t r = 0; r < c.maxCount; ++r) AppendNumbered(list, r);
    EXPECT_EQ(list.capacity(), c.maxCount);
    EXPECT_THROW(AppendNumbered(list, c.maxCount), RunError);
    EXPECT_THROW(AppendNumbered(list, c.maxCount), RunError);
    ExpectNumberedRecords(list, c.maxCount);
  }
}

}  // namespace
}  // namespace pairscreen
