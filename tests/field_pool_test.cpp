// The pooled names of SNPs and samples give back exactly the fields put in, whatever
// their bytes and lengths, record after record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/dataset.h"
#include "formats/field_pool.h"

namespace {

using Record = std::vector<std::string>;

// The test indexes every record from 0 to fields - 1, and Add gets a pointer without a length, so
// each record must hold exactly that many strings.
struct PoolCase {
  const char* name;
  int fields;
  std::vector<Record> records;
};

std::vector<PoolCase> PoolCases() {
  // The length of 3 keeps the zero byte and the b after it; built from the literal alone, the
  // string would end at "a".
  const std::string withNul("a\0b", 3);
  return {
      {"OneField", 1, {{"x"}, {""}, {"a long field past the short-string buffer of std::string"}}},
      {"EmptyFieldsAnywhere", 5, {{"", "", "", "", ""}, {"1", "", "3", "", ""}, {"", "rs1", "", "A", "G"}}},
      {"AnyBytes", 2, {{withNul, "tab\there"}, {"\xc3\xa9", " "}}},
      {"LastRecordEmpty", 2, {{"f1", "i1"}, {"", ""}}},
  };
}

class Pool : public testing::TestWithParam<PoolCase> {};

TEST_P(Pool, GivesBackEveryFieldOfEveryRecord) {
  const PoolCase& c = GetParam();
  pairscreen::FieldPool pool(c.fields);
  for (const Record& record : c.records) {
    // This array of views is gone after each turn, while the characters it points to stay alive in
    // the case until the comparison.
    std::vector<std::string_view> views(record.begin(), record.end());
    pool.Add(views.data());
  }
  // Called before any read, so the fields compared below are the ones the pool holds after
  // shrinking.
  pool.ShrinkToFit();
  ASSERT_EQ(pool.size(), c.records.size());
  for (std::size_t r = 0; r < c.records.size(); ++r) {
    for (int f = 0; f < c.fields; ++f) EXPECT_EQ(pool.Field(r, f), c.records[r][f]) << "record " << r << " field " << f;
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Records, Pool, testing::ValuesIn(PoolCases()),
                         [](const testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

TEST(SnpCatalog, NamedGivesTheLabelsAndIndexedNamesBySnpIndex) {
  const std::vector<pairscreen::SnpLabel> labels = {{"1", "rs1", "100", "A", "G"}, {"X", "", "0", "", "TTA"}};
  const pairscreen::SnpCatalog named = pairscreen::SnpCatalog::Named(labels);
  // The checks read through the copy, so they fail if copying loses the names or the size.
  const pairscreen::SnpCatalog copy = named;
  ASSERT_EQ(copy.size(), 2);
  EXPECT_TRUE(copy.named());
  for (std::int32_t s = 0; s < 2; ++s) {
    const pairscreen::SnpLabel label = copy.Label(s);
    const pairscreen::SnpLabel& expected = labels[static_cast<std::size_t>(s)];
    EXPECT_EQ(std::vector<std::string>({label.chr, label.id, label.pos, label.a1, label.a2}),
              std::vector<std::string>({expected.chr, expected.id, expected.pos, expected.a1, expected.a2}));
  }
  // Indices count from 0: of three SNPs the last is index 2 and gets the ID snp2, with a dot in
  // the four other fields.
  const pairscreen::SnpCatalog indexed = pairscreen::SnpCatalog::Indexed(3);
  EXPECT_FALSE(indexed.named());
  const pairscreen::SnpLabel third = indexed.Label(2);
  EXPECT_EQ(std::vector<std::string>({third.chr, third.id, third.pos, third.a1, third.a2}),
            std::vector<std::string>({".", "snp2", ".", ".", "."}));
}

}  // namespace
