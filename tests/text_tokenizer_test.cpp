// Parsing of one data line: the genotype codes of every accepted line and the fault of
// every rejected one, whichever way through the tokenizer the bytes go. Lines of eight or
// more one-digit genotypes are read sixteen bytes at a time; these cases put each byte
// that can end or break such a run at every position around the run's edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/text/text_input.h"

namespace pairscreen {
namespace {

// The line of a phenotype and these genotype codes, one space before each.
std::string LineOf(const std::vector<int>& codes) {
  std::string line = "1";
  for (int code : codes) {
    line.push_back(' ');
    line.push_back(static_cast<char>('0' + code));
  }
  return line;
}

// text put in before byte `at` of line (built anew: string::insert trips a false
// -Wrestrict of g++ 12 here).
std::string Inserted(const std::string& line, std::size_t at, const std::string& text) {
  return line.substr(0, at) + text + line.substr(at);
}

std::vector<int> CodesOf(std::int32_t genotypes, int salt) {
  std::vector<int> codes;
  for (std::int32_t j = 0; j < genotypes; ++j) codes.push_back((j * 7 + salt) % 3);
  return codes;
}

void ExpectAccepted(const std::string& line, const std::vector<int>& expected) {
  SCOPED_TRACE("line '" + line + "'");
  const auto genotypes = static_cast<std::int32_t>(expected.size());
  std::vector<std::uint8_t> codes(expected.size() + 16, 0xEE);
  std::int32_t phenotype = -1;
  const LineFault fault = ParseDataLine(line, genotypes, phenotype, codes.data());
  ASSERT_EQ(fault.kind, LineFault::Kind::kNone) << "column " << fault.column << " token '" << fault.token << "'";
  EXPECT_EQ(phenotype, 1);
  for (std::int32_t j = 0; j < genotypes; ++j) EXPECT_EQ(codes[j], expected[j]) << "genotype " << j;
  for (std::size_t j = expected.size(); j < codes.size(); ++j) EXPECT_EQ(codes[j], 0xEE) << "written past the codes";
}

struct Rejected {
  LineFault::Kind kind;
  std::int32_t column;
  std::int64_t tokens;
  std::string token;
};

void ExpectRejected(const std::string& line, std::int32_t genotypes, const Rejected& expected) {
  SCOPED_TRACE("line '" + line + "'");
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(genotypes) + 16);
  std::int32_t phenotype = 0;
  const LineFault fault = ParseDataLine(line, genotypes, phenotype, codes.data());
  EXPECT_EQ(fault.kind, expected.kind);
  EXPECT_EQ(fault.column, expected.column);
  EXPECT_EQ(fault.tokens, expected.tokens);
  EXPECT_EQ(fault.token, expected.token);
}

TEST(TextTokenizerTest, AcceptsEveryLengthAndSeparator) {
  for (std::int32_t genotypes = 0; genotypes <= 40; ++genotypes) {
    const std::vector<int> codes = CodesOf(genotypes, genotypes);
    ExpectAccepted(LineOf(codes), codes);
    // Leading and trailing white space, and every separator byte after every position.
    ExpectAccepted(" \t" + LineOf(codes) + " \r", codes);
    for (const char separator : std::string(" \t\v\f\r")) {
      for (std::int32_t at = 0; at < genotypes; ++at) {
        std::string line = LineOf(codes);
        // The separator before genotype `at` sits at byte 2 at + 1.
        line[static_cast<std::size_t>(2 * at + 1)] = separator;
        ExpectAccepted(line, codes);
        line = Inserted(line, static_cast<std::size_t>(2 * at + 1), std::string(1, separator));
        ExpectAccepted(line, codes);
      }
    }
    if (testing::Test::HasFailure()) return;
  }
}

TEST(TextTokenizerTest, LongerTokensInsideARunAreReadWhole) {
  const std::vector<int> codes = CodesOf(24, 1);
  for (std::int32_t at = 0; at < 24; ++at) {
    // "+1", "01" and "-0" are the same genotypes as "1", "1" and "0".
    for (const std::string prefix : {"+", "0", "00"}) {
      ExpectAccepted(Inserted(LineOf(codes), static_cast<std::size_t>(2 * at + 2), prefix), codes);
    }
    if (codes[at] == 0) {
      ExpectAccepted(Inserted(LineOf(codes), static_cast<std::size_t>(2 * at + 2), "-"), codes);
    }
  }
}

TEST(TextTokenizerTest, RejectsTheFirstFaultWhereverItStands) {
  const std::int32_t genotypes = 24;
  const std::vector<int> codes = CodesOf(genotypes, 2);
  for (std::int32_t at = 0; at < genotypes; ++at) {
    const auto byte = static_cast<std::size_t>(2 * at + 2);  // genotype `at`'s digit
    const std::int32_t column = at + 2;
    std::string line = LineOf(codes);
    line[byte] = '3';
    ExpectRejected(line, genotypes, {LineFault::Kind::kBadGenotype, column, 0, "3"});
    line[byte] = 'x';
    ExpectRejected(line, genotypes, {LineFault::Kind::kNotAnInteger, column, 0, "x"});
    line[byte] = '/';  // the byte below '0'
    ExpectRejected(line, genotypes, {LineFault::Kind::kNotAnInteger, column, 0, "/"});
    // "12" and "22" are no genotype ("02" is genotype 2).
    if (codes[at] != 0) {
      line = Inserted(LineOf(codes), byte + 1, "2");
      ExpectRejected(line, genotypes, {LineFault::Kind::kBadGenotype, column, 0, line.substr(byte, 2)});
    }
    line = Inserted(LineOf(codes), byte + 1, "9999999999");
    ExpectRejected(line, genotypes,
                   {LineFault::Kind::kOutOfRange, column, 0,
                    std::string(1, static_cast<char>('0' + codes[at])) + "9999999999"});
    // A missing separator joins two tokens into one: "0d" is genotype d, and the line is
    // a token short; "1d" and "2d" are no genotype.
    if (at + 1 == genotypes) continue;
    line = LineOf(codes);
    line = line.substr(0, byte + 1) + line.substr(byte + 2);
    if (codes[at] == 0) {
      ExpectRejected(line, genotypes, {LineFault::Kind::kTokenCount, 0, genotypes, ""});
    } else {
      ExpectRejected(line, genotypes, {LineFault::Kind::kBadGenotype, column, 0, line.substr(byte, 2)});
    }
    if (testing::Test::HasFailure()) return;
  }
}

TEST(TextTokenizerTest, CountsTheTokensOfALineOfTheWrongLength) {
  for (std::int32_t genotypes : {7, 8, 9, 16, 17, 33}) {
    const std::string shorter = LineOf(CodesOf(genotypes - 1, 0));
    ExpectRejected(shorter, genotypes, {LineFault::Kind::kTokenCount, 0, genotypes, ""});
    const std::string longer = LineOf(CodesOf(genotypes + 1, 0));
    ExpectRejected(longer, genotypes, {LineFault::Kind::kTokenCount, 0, genotypes + 2, ""});
    ExpectRejected(longer + " 1 x", genotypes, {LineFault::Kind::kTokenCount, 0, genotypes + 4, ""});
  }
}

}  // namespace
}  // namespace pairscreen
