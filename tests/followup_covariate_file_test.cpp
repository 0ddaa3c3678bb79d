// The covariate file and the checks at fit setup: each fault gives one line naming the
// file, the line and what was wrong, or the covariate at fault.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "followup/covariate_file.h"
#include "followup/followup_error.h"
#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

// An empty result means the text was accepted. The file name serves the messages alone, as the
// text is read from a string; an exception of another type is not caught and fails the test.
std::string ParseError(const std::string& text, const std::vector<std::string>& columns) {
  std::istringstream in(text);
  try {
    ParseCovariates(in, "cov.txt", columns);
  } catch (const FollowupError& e) {
    return e.what();
  }
  return "";
}

TEST(CovariateFile, FaultsNameFileLineAndCause) {
  // An empty list of columns picks every column: the value male fails with an empty list and
  // passes when just age is picked.
  struct Case {
    const char* text;
    std::vector<std::string> columns;
    const char* message;
  };
  const Case cases[] = {
      {"", {}, "cov.txt:1: the file is empty; expected a header FID IID NAME ..."},
      {"IID FID age\n", {}, "cov.txt:1: the header must start with FID IID"},
      {"FID IID age age\n", {}, "cov.txt:1: column age appears twice in the header"},
      {"FID IID age sex\nf a 1 0\n", {"sex", "bmi"}, "cov.txt:1: no column named bmi in the header"},
      {"FID IID age\nf a 1\nf b 2 3\n", {}, "cov.txt:3: 4 fields, but the header has 3"},
      {"FID IID age\nf a\n", {}, "cov.txt:2: 2 fields, but the header has 3"},
      {"FID IID age\nf a 1\n\nf a 2\n", {}, "cov.txt:4: sample f a is listed twice (also on line 2)"},
      {"FID IID age sex\nf a 1 male\n", {}, "cov.txt:2: value male of column sex is neither a number nor NA"},
      {"FID IID age\nf a 1.5x\n", {}, "cov.txt:2: value 1.5x of column age is neither a number nor NA"},
      {"FID IID age\nf a nan\n", {}, "cov.txt:2: value nan of column age is neither a number nor NA"},
      {"FID IID age\nf a inf\n", {}, "cov.txt:2: value inf of column age is neither a number nor NA"},
      {"FID IID age\nf a na\n", {}, "cov.txt:2: value na of column age is neither a number nor NA"},
      {"FID IID age\nf a ++1\n", {}, "cov.txt:2: value ++1 of column age is neither a number nor NA"},
      // A bad value in a column that was not picked is not read.
      {"FID IID age sex\nf a 1 male\n", {"age"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The whole message is compared, so a change of wording in the parser needs the same change
    // here.
    EXPECT_EQ(ParseError(c.text, c.columns), c.message);
  }
}

TEST(CovariateFile, ReadsPickedColumnsInOrderWithNaForMissing) {
  // The text mixes line ends of both kinds, tabs, repeated spaces, a leading plus sign and a blank
  // last line, which must neither shift a field nor add a sample.
  std::istringstream in("FID IID age sex pc1\r\nf1 i1 50 1 -9\r\nf2\ti2  NA 0 +2.5e-1\r\n\n");
  // The columns are picked in another order than the file has them, so column 0 of the values is
  // pc1 and column 1 is age.
  const CovariateTable t = ParseCovariates(in, "cov.txt", {"pc1", "age"});
  ASSERT_EQ(t.names, (std::vector<std::string>{"pc1", "age"}));
  ASSERT_EQ(t.samples.size(), 2u);
  EXPECT_EQ(t.samples[1].fid, "f2");
  EXPECT_EQ(t.samples[1].iid, "i2");
  EXPECT_EQ(t.values(0, 0), -9.0);  // -9 is a number like any other
  EXPECT_EQ(t.values(0, 1), 50.0);
  EXPECT_EQ(t.values(1, 0), 0.25);
  // NaN is unequal to itself, so a missing value can only be tested with isnan.
  EXPECT_TRUE(std::isnan(t.values(1, 1)));
}

TEST(CovariateFile, MatchesByFamilyAndIndividualId) {
  std::istringstream in("FID IID x\nf2 i1 7\nf1 i1 5\nf1 i2 NA\n");
  const CovariateTable t = ParseCovariates(in, "cov.txt");
  const std::vector<SampleId> samples = {{"f1", "i1"}, {"f1", "i2"}, {"f1", "i3"}, {"f2", "i1"}};
  // The rows of the result follow the sample list and not the file. Both families have an i1, so
  // matching by IID alone could give f1 i1 the 7 of f2. The sample f1 i3 is not in the file and f1
  // i2 has NA there; both get NaN but are counted apart.
  const CovariateMatch m = MatchCovariates(t, samples, {1, 0, 1, 0});
  EXPECT_EQ(m.absentFromFile, 1);
  EXPECT_EQ(m.missingValue, 1);
  EXPECT_EQ(m.data.covariates(0, 0), 5.0);
  EXPECT_TRUE(std::isnan(m.data.covariates(1, 0)));
  EXPECT_TRUE(std::isnan(m.data.covariates(2, 0)));
  EXPECT_EQ(m.data.covariates(3, 0), 7.0);
}

std::string SetupError(const Eigen::MatrixXd& covariates, const std::vector<std::string>& names) {
  FollowupData data;
  data.covariates = covariates;
  data.covariateNames = names;
  // The phenotype alternates between 0 and 1, so both values occur in every matrix used below.
  for (Eigen::Index i = 0; i < covariates.rows(); ++i) data.phenotype.push_back(i % 2);
  try {
    const FollowupSetup setup(data);
  } catch (const FollowupError& e) {
    return e.what();
  }
  return "";
}

TEST(FollowupSetup, RefusesCovariatesThatCannotBeFitted) {
  const double nan = kNotAvailable;
  Eigen::MatrixXd constant(4, 2), collinear(5, 3), noneLeft(2, 1), constantLeft(4, 1), fine(4, 2);
  // Eigen fills a matrix row by row. The last sample has the only differing y, but it drops out
  // because its x is missing, which leaves three samples with y = 3.
  constant << 1, 3, 2, 3, 3, 3, nan, 4;  // 3 for every sample kept
  collinear << 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0, 5, 0, 0;
  // Replaces the zeros given for z above: x from 1 to 5 gives z = 1, 3, 5, 7, 9.
  collinear.col(2) = (2.0 * collinear.col(0)).array() - 1.0;  // z = 2x - 1
  noneLeft << nan, nan;
  constantLeft << 1, nan, 1, 1;
  fine << 1, 0, 2, 1, 3, 1, 5, 0;
  EXPECT_EQ(SetupError(constant, {"x", "y"}), "covariate y is constant over the 3 samples with every covariate");
  EXPECT_EQ(SetupError(collinear, {"x", "y", "z"}),
            "covariate z is collinear with the intercept, x, y; leave one of them out");
  EXPECT_EQ(SetupError(noneLeft, {"x"}), "no sample left for the follow-up: every sample misses a covariate value");
  EXPECT_EQ(SetupError(constantLeft, {"x"}), "covariate x is constant over the 3 samples with every covariate");
  EXPECT_EQ(SetupError(fine, {"x", "y"}), "");
  // One rule for the check and the fit: a covariate the fit would alias away (its part
  // beyond the others 1e-14 of its spread) is refused up front; one of a large offset
  // against its spread is fitted.
  Eigen::MatrixXd nearlyCollinear = collinear;
  // Changes one z from 5 to 5.0000001, so the column is no longer an exact combination of the
  // others but must get the same refusal.
  nearlyCollinear(2, 2) += 1e-7;
  EXPECT_EQ(SetupError(nearlyCollinear, {"x", "y", "z"}),
            "covariate z is collinear with the intercept, x, y; leave one of them out");
  // Only x is moved. Even at 1e12 a double holds its whole-number values exactly, so their
  // differences survive, though x looks almost constant beside its size.
  for (const double offset : {1e3, 1e6, 1e9, 1e12}) {
    Eigen::MatrixXd offsetFine = fine;
    offsetFine.col(0).array() += offset;
    EXPECT_EQ(SetupError(offsetFine, {"x", "y"}), "") << offset;
  }
}

}  // namespace
}  // namespace pairscreen
