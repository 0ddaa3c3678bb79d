// The covariate-adjusted follow-up against R's glm on a committed fixture of 300 samples
// with three covariates (tests/fixtures/followup, made by make_expected.R): matching by
// FID and IID, samples left out for NA or absence, deviances at the limit for a joint
// genotype of cases only, the 1-df test, which is NA where its models separate, and the
// test of no three-way interaction (covariates + A + B against the joint genotype). Every
// column of a converged fit agrees with R's converged fit to 1e-6 relative, the standard
// error of a*b of sparse cells (S9 x S10) too; and covariates of a large offset against
// their spread (days + 1e3 .. 1e12, a date YYYYMMDD, a Unix time) are fitted, not aliased.
// A second fixture (tests/fixtures/separated) has a pair whose empty cells let A + B
// separate the groups with no genotype of one group: the adjusted interaction is the
// limit, as R's fit of the rest and glm of every sample give it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "followup/covariate_file.h"
#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

const std::string kFixture = std::string(FIXTURES_DIR) + "/followup/";
const std::string kSeparatedFixture = std::string(FIXTURES_DIR) + "/separated/";

struct GenotypeFixture {
  std::vector<SampleId> samples;
  std::vector<std::uint8_t> phenotype;
  std::map<std::string, std::vector<std::uint8_t>> codes;  // by SNP name
};

GenotypeFixture ReadGenotypes(const std::string& fixture = kFixture) {
  std::ifstream in(fixture + "genotypes.txt");
  std::string line, word;
  std::getline(in, line);
  std::istringstream header(line);
  std::vector<std::string> names;
  while (header >> word) names.push_back(word);
  GenotypeFixture g;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SampleId id;
    int phenotype = 0;
    fields >> id.fid >> id.iid >> phenotype;
    g.samples.push_back(id);
    g.phenotype.push_back(static_cast<std::uint8_t>(phenotype));
    for (std::size_t s = 3; s < names.size(); ++s) {
      int code = 0;
      fields >> code;
      g.codes[names[s]].push_back(static_cast<std::uint8_t>(code));
    }
  }
  return g;
}

struct Expected {
  std::string a, b;
  std::vector<double> values;  // the columns of expected.txt after A and B
};

// expected.txt, or with `model` the lines of expected_offsets.txt that start with it.
std::vector<Expected> ReadExpected(const std::string& file = "expected.txt", const std::string& model = "",
                                   const std::string& fixture = kFixture) {
  std::ifstream in(fixture + file);
  std::string line, word;
  std::getline(in, line);
  std::vector<Expected> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Expected e;
    if (!model.empty()) {
      fields >> word;
      if (word != model) continue;
    }
    fields >> e.a >> e.b;
    while (fields >> word) e.values.push_back(word == "NA" ? kNotAvailable : std::stod(word));
    rows.push_back(e);
  }
  return rows;
}

constexpr double kRelative = 1e-6;

void ExpectMatches(double actual, double expected, const char* what) {
  SCOPED_TRACE(what);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_NEAR(actual, expected, kRelative * std::fabs(expected));
  }
}

void ExpectMatchesR(const GenotypeFixture& g, const CovariateMatch& match, const std::vector<Expected>& expected) {
  std::vector<SnpPairCodes> pairs;
  for (const Expected& e : expected) pairs.push_back({g.codes.at(e.a).data(), g.codes.at(e.b).data()});
  const std::vector<PairFollowup> results = FitPairs(match.data, pairs, 3);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const PairFollowup& f = results[k];
    const std::vector<double>& v = expected[k].values;
    SCOPED_TRACE(expected[k].a + " x " + expected[k].b + ", note '" + f.note + "'");
    EXPECT_EQ(f.nAdjusted, static_cast<std::int32_t>(v[0]));
    ExpectMatches(f.partialA, v[1], "partialA");
    ExpectMatches(f.partialB, v[2], "partialB");
    ExpectMatches(f.full, v[3], "full");
    EXPECT_EQ(f.dfPartialA, static_cast<std::int32_t>(v[4]));
    EXPECT_EQ(f.dfPartialB, static_cast<std::int32_t>(v[5]));
    EXPECT_EQ(f.dfFull, static_cast<std::int32_t>(v[6]));
    ExpectMatches(f.logPPartialA, v[7], "log p partialA");
    ExpectMatches(f.logPPartialB, v[8], "log p partialB");
    ExpectMatches(f.logPFull, v[9], "log p full");
    ExpectMatches(f.interactionOddsRatio, v[10], "interaction odds ratio");
    ExpectMatches(f.interactionStandardError, v[11], "interaction standard error");
    ExpectMatches(f.logPInteraction, v[12], "log p interaction");
    ExpectMatches(f.interaction, v[13], "adjusted interaction");
    EXPECT_EQ(f.dfInteraction, static_cast<std::int32_t>(v[14]));
    ExpectMatches(f.logPAdjustedInteraction, v[15], "log p adjusted interaction");
    EXPECT_EQ(f.note.empty(), !std::isnan(v[10])) << f.note;
  }
}

TEST(FollowupGlmFixture, MatchesRGlm) {
  const GenotypeFixture g = ReadGenotypes();
  const CovariateMatch match = MatchCovariates(ReadCovariateFile(kFixture + "covariates.txt"), g.samples, g.phenotype);
  EXPECT_EQ(match.absentFromFile, 1);
  EXPECT_EQ(match.missingValue, 3);
  const std::vector<Expected> expected = ReadExpected();
  ASSERT_EQ(expected.size(), 6u);
  ExpectMatchesR(g, match, expected);
}

// The offset of a covariate changes only its mean, which the intercept takes: every column
// is R's, from days + 1e3 to days + 1e12, and for a date and a Unix time of small spread.
TEST(FollowupGlmFixture, LargeOffsetsMatchRGlm) {
  const GenotypeFixture g = ReadGenotypes();
  const struct {
    std::string column, model;
  } cases[] = {{"days", "days"},         {"days_1e3", "days"}, {"days_1e6", "days"}, {"days_1e9", "days"},
               {"days_1e12", "days"},    {"date", "date"},     {"unix", "unix"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const CovariateTable table = ReadCovariateFile(kFixture + "offsets.txt", {c.column, "sex", "pc1"});
    const std::vector<Expected> expected = ReadExpected("expected_offsets.txt", c.model);
    ASSERT_EQ(expected.size(), 6u);
    ExpectMatchesR(g, MatchCovariates(table, g.samples, g.phenotype), expected);
  }
}

// The additive model's limit where no genotype holds one group but a direction of A + B
// still separates them (its samples left out, the rest fitted), against R.
TEST(FollowupGlmFixture, AdditiveModelSeparatedByEmptyCellsTakesItsLimit) {
  const GenotypeFixture g = ReadGenotypes(kSeparatedFixture);
  const CovariateMatch match =
      MatchCovariates(ReadCovariateFile(kSeparatedFixture + "covariates.txt"), g.samples, g.phenotype);
  const std::vector<Expected> expected = ReadExpected("expected.txt", "", kSeparatedFixture);
  ASSERT_EQ(expected.size(), 1u);
  const std::vector<double>& v = expected[0].values;
  const PairFollowup f = FitPairs(match.data, {{g.codes.at("S1").data(), g.codes.at("S2").data()}}, 1)[0];
  SCOPED_TRACE("note '" + f.note + "'");
  EXPECT_EQ(f.nAdjusted, static_cast<std::int32_t>(v[0]));
  ExpectMatches(f.interaction, v[1], "adjusted interaction");
  ExpectMatches(f.interaction, v[4], "glm of every sample");
  EXPECT_EQ(f.dfInteraction, static_cast<std::int32_t>(v[2]));
  ExpectMatches(f.logPAdjustedInteraction, v[3], "log p adjusted interaction");
  EXPECT_EQ(f.note.find("C+A+B"), std::string::npos);
}

}  // namespace
}  // namespace pairscreen
