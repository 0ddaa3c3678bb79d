// Text of statistics and p-values: literal cases (expected strings from printf by hand or
// by Python's independent formatter, tiny p-values from R and exact decimal arithmetic),
// and agreement with snprintf("%.4g") over many random p-values.

#include "core/table_format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pairscreen {
namespace {

std::string PrintfG4(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

TEST(FormatStatistic, PrintsLikePercentF) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.0, "0.000000"},
      {-0.0, "-0.000000"},  // a rounding residue keeps its sign, as printf prints it
      {1.5, "1.500000"},
      {-3.25, "-3.250000"},
      {123456.789, "123456.789000"},
      {2.5e-6, "0.000003"},
      {5e-7, "0.000000"},  // the double just below 5e-7 rounds down
      {29.9999995, "30.000000"},
      {1e20, "100000000000000000000.000000"},
      {nan, "nan"},
      {-nan, "nan"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStatistic(c.value), c.text) << c.text;
}

TEST(FormatStatistic, LongerThanAnyFixedBuffer) {
  const std::string text = FormatStatistic(1e300);
  EXPECT_EQ(text.size(), 301u + 7u);
  EXPECT_EQ(text.substr(0, 40), "1000000000000000052504760255204420248704");
  EXPECT_EQ(text.substr(text.size() - 19), "459400540160.000000");
}

TEST(FormatPValue, NormalRange) {
  struct Case {
    double p;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1.0, "1"},
      {0.5, "0.5"},
      {0.05, "0.05"},
      {0.123456, "0.1235"},
      {0.0001234, "0.0001234"},
      {9.99996e-5, "0.0001"},  // rounding carries into the exponent and leaves the e-form
      {9.9994e-5, "9.999e-05"},
      {1e-5, "1e-05"},
      {3.162e-12, "3.162e-12"},
      {2.5e-100, "2.5e-100"},
      {1e-300, "1e-300"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPValue(std::log(c.p)), c.text) << c.text;
}

TEST(FormatPValue, BelowTheDoubleRange) {
  struct Case {
    double logP;
    std::string text;
  };
  // Log p from R as given; digits checked with Python's decimal: Decimal(logP).exp().
  const std::vector<Case> cases = {
      {-947.51385357475954, "3.162e-412"},   // log(3.162) - 412 * log(10)
      {-921.03403719761832, "1e-400"},       // -400 * log(10)
      {-1150.3762557651487, "2.5e-500"},     // log(2.5) - 500 * log(10)
      {-918.73146210467428, "1e-399"},       // log(9.9999) - 400 * log(10): carries
      {-918.73151210642436, "9.999e-400"},   // log(9.9994) - 400 * log(10)
      {-805.90429266792682, "1e-350"},       // log(1.00049) - 350 * log(10)
      {-805.90427267792188, "1.001e-350"},   // log(1.00051) - 350 * log(10)
      {-709.78499580740186, "5.55e-309"},    // log(5.55) - 309 * log(10): subnormal
      {-734.88131960903945, "7e-320"},       // log(7) - 320 * log(10): subnormal
      {-981.06549213528388, "8.485e-427"},   // pchisq(2000, 8, lower.tail=FALSE, log.p=TRUE)
      {-2504.4845878484507, "2.071e-1088"},  // pchisq(5000, 1, lower.tail=FALSE, log.p=TRUE)
      {-49969.332364615395, "3.933e-21702"},  // pchisq(1e5, 8, lower.tail=FALSE, log.p=TRUE)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPValue(c.logP), c.text) << c.text;
    EXPECT_EQ(FormatTinyPValue(c.logP), c.text) << c.text;
  }
}

TEST(FormatPValue, NotANumberAndZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FormatPValue(nan), "nan");
  EXPECT_EQ(FormatPValue(-nan), "nan");
  EXPECT_EQ(FormatPValue(-std::numeric_limits<double>::infinity()), "0");  // infinite statistic
  EXPECT_EQ(FormatPValue(0.0), "1");
  EXPECT_EQ(FormatPValue(-0.0), "1");
}

// Across the edge of the normal range, where the text moves from printf to the logarithm.
TEST(FormatPValue, AgreesWithPrintfAcrossTheSubnormalEdge) {
  const std::vector<double> values = {1e-300,  3.3e-305, 1.2346e-307, 9.87e-308, DBL_MIN,
                                      std::nextafter(DBL_MIN, 0.0), 2e-308, 1e-308,
                                      5.5e-309, 1e-309, 4.321e-310, 1e-310};
  for (double p : values) {
    EXPECT_EQ(FormatPValue(std::log(p)), PrintfG4(p)) << p;
    EXPECT_EQ(FormatTinyPValue(std::log(p)), PrintfG4(p)) << p;
  }
}

TEST(FormatPValue, AgreesWithPrintfOverRandomPValues) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> decade(-307.5, 0.0);
  int exponentForms = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const double p = std::pow(10.0, decade(random));
    const double logP = std::log(p);
    const std::string expected = PrintfG4(p);
    ASSERT_EQ(FormatPValue(logP), expected) << "log p " << logP;
    if (expected.find('e') != std::string::npos) {
      ++exponentForms;
      ASSERT_EQ(FormatTinyPValue(logP), expected) << "log p " << logP;
    }
  }
  EXPECT_GT(exponentForms, 190000);
}

}  // namespace
}  // namespace pairscreen
