// The covariate-adjusted follow-up against R's glm on a committed fixture of 300 samples
// with three covariates (tests/fixtures/followup, made by make_expected.R): matching by
// FID and IID, samples left out for NA or absence, deviances at the limit for a joint
// genotype of cases only, and the 1-df test, which is NA where its models separate.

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

struct GenotypeFixture {
  std::vector<SampleId> samples;
  std::vector<std::uint8_t> phenotype;
  std::map<std::string, std::vector<std::uint8_t>> codes;  // by SNP name
};

GenotypeFixture ReadGenotypes() {
  std::ifstream in(kFixture + "genotypes.txt");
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

std::vector<Expected> ReadExpected() {
  std::ifstream in(kFixture + "expected.txt");
  std::string line, word;
  std::getline(in, line);
  std::vector<Expected> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Expected e;
    fields >> e.a >> e.b;
    while (fields >> word) e.values.push_back(word == "NA" ? kNotAvailable : std::stod(word));
    rows.push_back(e);
  }
  return rows;
}

void ExpectMatches(double actual, double expected, double relative, const char* what) {
  SCOPED_TRACE(what);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)));
  }
}

TEST(FollowupGlmFixture, MatchesRGlm) {
  const GenotypeFixture g = ReadGenotypes();
  const CovariateMatch match = MatchCovariates(ReadCovariateFile(kFixture + "covariates.txt"), g.samples, g.phenotype);
  EXPECT_EQ(match.absentFromFile, 1);
  EXPECT_EQ(match.missingValue, 3);
  const std::vector<Expected> expected = ReadExpected();
  ASSERT_EQ(expected.size(), 5u);
  std::vector<SnpPairCodes> pairs;
  for (const Expected& e : expected) pairs.push_back({g.codes.at(e.a).data(), g.codes.at(e.b).data()});
  const std::vector<PairFollowup> results = FitPairs(match.data, pairs, 3);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const PairFollowup& f = results[k];
    const std::vector<double>& v = expected[k].values;
    SCOPED_TRACE(expected[k].a + " x " + expected[k].b + ", note '" + f.note + "'");
    EXPECT_EQ(f.nAdjusted, static_cast<std::int32_t>(v[0]));
    ExpectMatches(f.partialA, v[1], 1e-6, "partialA");
    ExpectMatches(f.partialB, v[2], 1e-6, "partialB");
    ExpectMatches(f.full, v[3], 1e-6, "full");
    EXPECT_EQ(f.dfPartialA, static_cast<std::int32_t>(v[4]));
    EXPECT_EQ(f.dfPartialB, static_cast<std::int32_t>(v[5]));
    EXPECT_EQ(f.dfFull, static_cast<std::int32_t>(v[6]));
    ExpectMatches(f.logPPartialA, v[7], 1e-6, "log p partialA");
    ExpectMatches(f.logPPartialB, v[8], 1e-6, "log p partialB");
    ExpectMatches(f.logPFull, v[9], 1e-6, "log p full");
    ExpectMatches(f.interactionOddsRatio, v[10], 1e-6, "interaction odds ratio");
    ExpectMatches(f.interactionStandardError, v[11], 1e-5, "interaction standard error");
    ExpectMatches(f.logPInteraction, v[12], 1e-6, "log p interaction");
    EXPECT_EQ(f.note.empty(), !std::isnan(v[10])) << f.note;
  }
}

}  // namespace
}  // namespace pairscreen
