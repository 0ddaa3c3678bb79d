// make-dataset: the data sets it writes are read by pairscreen with the requested
// dimensions, its output is a function of its options alone, its option errors are
// reported, and the screen finds the pairs it plants and little else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/plink/bed_file.h"
#include "formats/plink/plink_fileset.h"
#include "core/genotype_types.h"
#include "test_support.h"

#ifndef MAKE_DATASET_BIN
#error "MAKE_DATASET_BIN must name the make-dataset program"
#endif

namespace {

using testing_support::ReadFile;
using testing_support::RunMakeDataset;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;

constexpr const char* kMakeDataset = MAKE_DATASET_BIN;
constexpr const char* kPairscreen = PAIRSCREEN_BIN;

// Runs pairscreen in dir; it ends with status 1 after a complete run.
RunResult Screen(const std::filesystem::path& dir) { return RunProgram(kPairscreen, dir); }

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The SNP columns of file f of F for p SNPs: as even as possible, the first files
// taking one more.
std::vector<std::int64_t> ExpectedColumns(std::int64_t p, std::int64_t files) {
  std::vector<std::int64_t> columns;
  for (std::int64_t f = 0; f < files; ++f) columns.push_back(p / files + (f < p % files ? 1 : 0));
  return columns;
}

// The data lines of a file as lists of tokens (any line terminator, any separator).
std::vector<std::vector<std::string>> TokenRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : SplitLines(text)) rows.push_back(Tokens(line));
  return rows;
}

// Every data row of the set, its files' columns joined in list order.
std::vector<std::vector<std::string>> JoinedRows(const std::filesystem::path& dir) {
  std::vector<std::vector<std::string>> joined;
  for (const std::string& name : Tokens(ReadFile(dir / "filenamelist.txt"))) {
    const auto rows = TokenRows(ReadFile(dir / name));
    if (joined.empty()) joined.resize(rows.size());
    EXPECT_EQ(rows.size(), joined.size()) << name;
    for (std::size_t r = 0; r < rows.size() && r < joined.size(); ++r) {
      if (joined[r].empty()) {
        joined[r] = rows[r];
      } else {
        EXPECT_EQ(rows[r].front(), joined[r].front()) << name << " row " << r << ": phenotype";
        joined[r].insert(joined[r].end(), rows[r].begin() + 1, rows[r].end());
      }
    }
  }
  return joined;
}

using PairSet = std::set<std::pair<std::int64_t, std::int64_t>>;

PairSet PlantedPairs(const std::filesystem::path& dir) {
  PairSet pairs;
  for (const std::string& line : SplitLines(ReadFile(dir / "planted.txt"))) {
    const auto tokens = Tokens(line);
    EXPECT_EQ(tokens.size(), 2u) << line;
    if (tokens.size() == 2) pairs.insert({std::stoll(tokens[0]), std::stoll(tokens[1])});
  }
  return pairs;
}

// Columns 2 and 3 (snpA, snpB) of AssociationRecords.txt.
PairSet RecordedPairs(const std::filesystem::path& dir) {
  PairSet pairs;
  for (const std::string& line : SplitLines(ReadFile(dir / "AssociationRecords.txt"))) {
    const auto tokens = Tokens(line);
    EXPECT_EQ(tokens.size(), 8u) << line;
    if (tokens.size() >= 3) pairs.insert({std::stoll(tokens[1]), std::stoll(tokens[2])});
  }
  return pairs;
}

// ---- Read back by pairscreen ------------------------------------------------------------

struct ReadBackCase {
  const char* name;
  std::vector<std::string> arguments;
  std::int64_t n;
  std::int64_t p;
  std::int64_t files;
  double caseFraction;
  bool crlf;
  char separator;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class ReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, PairscreenSeesTheRequestedDimensions) {
  const ReadBackCase& c = GetParam();
  ScratchDir scratch;
  const auto dir = scratch / "set";
  const RunResult made = RunMakeDataset(dir, c.arguments);
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(made.err, "");

  // The files themselves: the list, the line terminators and the separators.
  std::vector<std::string> expectedNames;
  for (std::int64_t f = 1; f <= c.files; ++f) expectedNames.push_back("data" + std::to_string(f) + ".txt");
  EXPECT_EQ(Tokens(ReadFile(dir / "filenamelist.txt")), expectedNames);
  const std::string first = ReadFile(dir / "data1.txt");
  const std::string eol = c.crlf ? "\r\n" : "\n";
  const auto lineFeeds = std::count(first.begin(), first.end(), '\n');
  EXPECT_EQ(lineFeeds, c.n);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\r'), c.crlf ? c.n : 0);
  ASSERT_GE(first.size(), eol.size());
  EXPECT_EQ(first.substr(first.size() - eol.size()), eol);
  const char otherSeparator = c.separator == ' ' ? '\t' : ' ';
  EXPECT_EQ(first.find(otherSeparator), std::string::npos);
  EXPECT_EQ(first[1], c.separator);

  // What pairscreen reads from them.
  const RunResult run = Screen(dir);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "") << run.out;
  const auto lines = SplitLines(run.out);
  EXPECT_TRUE(HasLine(lines, "n = " + std::to_string(c.n))) << run.out;
  EXPECT_TRUE(HasLine(lines, "p = " + std::to_string(c.p))) << run.out;
  const auto columns = ExpectedColumns(c.p, c.files);
  for (std::int64_t f = 1; f <= c.files; ++f) {
    const std::string line = "DataSize " + std::to_string(f) + "-th file: p[" + std::to_string(f) +
                             "] = " + std::to_string(columns[f - 1]) + " ";
    EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << run.out;
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("DataSize ", 0) == 0; }),
            c.files);

  // The census agrees with the phenotypes written, and they follow the case fraction:
  // without planted pairs each sample is a case with probability X, so the count is
  // binomial(n, X); five standard deviations fail a correct generator about once in
  // two million runs.
  std::int64_t cases = 0;
  for (const auto& row : TokenRows(first)) cases += row.front() == "1" ? 1 : 0;
  const std::string census = "total sample: " + std::to_string(c.n) + " (ncase = " +
                             std::to_string(cases) + "; nctrl = " + std::to_string(c.n - cases) +
                             ").";
  EXPECT_TRUE(HasLine(lines, census)) << census << "\n" << run.out;
  const double mean = static_cast<double>(c.n) * c.caseFraction;
  const double sd = std::sqrt(mean * (1.0 - c.caseFraction));
  EXPECT_NEAR(static_cast<double>(cases), mean, 5 * sd);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ReadBack,
    testing::Values(
        ReadBackCase{"OneFile", {"--samples", "300", "--snps", "50"}, 300, 50, 1, 0.5, false, ' '},
        ReadBackCase{"ThreeFiles", {"--samples", "300", "--snps", "100", "--files", "3"}, 300, 100, 3,
                     0.5, false, ' '},
        ReadBackCase{"Crlf", {"--samples", "250", "--snps", "40", "--files", "2", "--line-end", "crlf"},
                     250, 40, 2, 0.5, true, ' '},
        ReadBackCase{"Tab", {"--samples", "250", "--snps", "40", "--separator", "tab"}, 250, 40, 1, 0.5,
                     false, '\t'},
        ReadBackCase{"CaseFraction", {"--samples", "1000", "--snps", "30", "--case-fraction", "0.2"},
                     1000, 30, 1, 0.2, false, ' '},
        ReadBackCase{"EverythingAtOnce",
                     {"--samples=777", "--snps=61", "--files=3", "--line-end=crlf", "--separator=tab",
                      "--case-fraction=0.8", "--seed=9"},
                     777, 61, 3, 0.8, true, '\t'}),
    [](const testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

// ---- Reproducibility --------------------------------------------------------------------

std::string AllBytes(const std::filesystem::path& dir) {
  std::string bytes = ReadFile(dir / "filenamelist.txt");
  bytes.append(1, '|').append(ReadFile(dir / "planted.txt"));
  for (const std::string& name : Tokens(ReadFile(dir / "filenamelist.txt"))) {
    bytes.append(1, '|').append(ReadFile(dir / name));
  }
  return bytes;
}

TEST(MakeDataset, SameSeedGivesIdenticalBytesAndAnotherSeedDifferentOnes) {
  ScratchDir scratch;
  const std::vector<std::string> common = {"--samples", "400", "--snps", "60", "--files", "2",
                                           "--planted", "2"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = common;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  ASSERT_EQ(RunMakeDataset(scratch / "a", with({"--seed", "7"})).exitStatus, 0);
  ASSERT_EQ(RunMakeDataset(scratch / "b", with({"--seed", "7"})).exitStatus, 0);
  ASSERT_EQ(RunMakeDataset(scratch / "c", with({"--seed", "8"})).exitStatus, 0);
  EXPECT_EQ(AllBytes(scratch / "a"), AllBytes(scratch / "b"));
  EXPECT_NE(ReadFile(scratch / "a" / "data1.txt"), ReadFile(scratch / "c" / "data1.txt"));
  EXPECT_NE(ReadFile(scratch / "a" / "data2.txt"), ReadFile(scratch / "c" / "data2.txt"));
}

// The genotypes and phenotypes depend on neither the file split, nor the format, nor
// (for the rows both have) the number of samples.
struct SameGenotypesCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const SameGenotypesCase& c, std::ostream* os) { *os << c.name; }

class SameGenotypes : public testing::TestWithParam<SameGenotypesCase> {};

TEST_P(SameGenotypes, AsTheOneFileSpaceSeparatedSet) {
  ScratchDir scratch;
  const std::vector<std::string> reference = {"--samples", "300", "--snps", "45", "--seed", "3",
                                              "--planted", "1"};
  std::vector<std::string> variant = {"--snps", "45", "--seed", "3", "--planted", "1"};
  variant.insert(variant.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  if (std::find(variant.begin(), variant.end(), "--samples") == variant.end()) {
    variant.insert(variant.end(), {"--samples", "300"});
  }
  ASSERT_EQ(RunMakeDataset(scratch / "ref", reference).exitStatus, 0);
  const RunResult made = RunMakeDataset(scratch / "variant", variant);
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const auto expected = JoinedRows(scratch / "ref");
  const auto actual = JoinedRows(scratch / "variant");
  ASSERT_LE(actual.size(), expected.size());
  ASSERT_FALSE(actual.empty());
  for (std::size_t r = 0; r < actual.size(); ++r) ASSERT_EQ(actual[r], expected[r]) << "row " << r;
  EXPECT_EQ(ReadFile(scratch / "variant" / "planted.txt"), ReadFile(scratch / "ref" / "planted.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, SameGenotypes,
    testing::Values(SameGenotypesCase{"FourFiles", {"--files", "4"}},
                    SameGenotypesCase{"CrlfAndTab", {"--line-end", "crlf", "--separator", "tab"}},
                    SameGenotypesCase{"FewerSamples", {"--samples", "120", "--files", "2"}}),
    [](const testing::TestParamInfo<SameGenotypesCase>& info) { return info.param.name; });

// ---- PLINK 1 binary output ---------------------------------------------------------------

// The .bed calls of a fileset, sample by sample straight from the bytes: the count of A2
// (00 -> 0, 10 -> 1, 11 -> 2) or -1 for missing (01).
std::vector<std::vector<int>> BedCalls(const pairscreen::PlinkFileset& fileset) {
  const pairscreen::BedReader reader = pairscreen::OpenBedReader(fileset);
  const std::size_t snps = fileset.markers.size();
  std::vector<std::uint8_t> bytes(snps * static_cast<std::size_t>(fileset.bytesPerSnp));
  reader.ReadSnps(0, static_cast<std::int64_t>(snps), bytes.data());
  std::vector<std::vector<int>> calls(fileset.samples.size(), std::vector<int>(snps));
  for (std::size_t j = 0; j < snps; ++j) {
    for (std::size_t i = 0; i < fileset.samples.size(); ++i) {
      const int value = (bytes[j * static_cast<std::size_t>(fileset.bytesPerSnp) + i / 4] >> (2 * (i % 4))) & 3;
      calls[i][j] = value == 0 ? 0 : value == 2 ? 1 : value == 3 ? 2 : -1;
    }
  }
  return calls;
}

// The same seed written as text and as a fileset gives the same phenotypes (text 1 case,
// 0 control; .fam 2 case, 1 control) and the same codes; --missing only blanks calls.
TEST(MakeDataset, BedFilesetHoldsTheGenotypesAndPhenotypesOfTheTextSet) {
  ScratchDir scratch;
  const std::vector<std::string> common = {"--samples", "37", "--snps", "23", "--seed", "5",
                                           "--planted", "1", "--separator", "tab"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = common;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  ASSERT_EQ(RunMakeDataset(scratch / "text", common).exitStatus, 0);
  const RunResult bed = RunMakeDataset(scratch / "bed", with({"--format", "bed", "--line-end", "crlf"}));
  ASSERT_EQ(bed.exitStatus, 0) << bed.err;
  const RunResult missing = RunMakeDataset(scratch / "missing", with({"--format", "bed", "--prefix", "set",
                                                                   "--missing", "0.2"}));
  ASSERT_EQ(missing.exitStatus, 0) << missing.err;
  EXPECT_EQ(ReadFile(scratch / "bed" / "planted.txt"), ReadFile(scratch / "text" / "planted.txt"));

  const auto rows = JoinedRows(scratch / "text");
  ASSERT_EQ(rows.size(), 37u);
  const auto fileset = pairscreen::OpenPlinkFileset((scratch / "bed" / "data").string(), std::nullopt);
  const auto withMissing = pairscreen::OpenPlinkFileset((scratch / "missing" / "set").string(), std::nullopt);
  ASSERT_EQ(fileset.samples.size(), 37u);
  ASSERT_EQ(fileset.markers.size(), 23u);
  EXPECT_EQ(fileset.excluded.total(), 0);
  EXPECT_EQ(fileset.markers[4].id, "snp4");
  EXPECT_EQ(fileset.markers[4].a2, "G");
  const auto calls = BedCalls(fileset);
  const auto sparseCalls = BedCalls(withMissing);
  std::int64_t missingCalls = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 24u);
    const std::int32_t group = rows[r][0] == "1" ? pairscreen::kCaseGroup : pairscreen::kControlGroup;
    EXPECT_EQ(fileset.samples[r].group, group) << "sample " << r;
    EXPECT_EQ(withMissing.samples[r].group, group) << "sample " << r;
    for (std::size_t j = 0; j < 23; ++j) {
      const int code = std::stoi(rows[r][j + 1]);
      EXPECT_EQ(calls[r][j], code) << "sample " << r << " SNP " << j;
      if (sparseCalls[r][j] == -1) {
        ++missingCalls;
      } else {
        EXPECT_EQ(sparseCalls[r][j], code) << "sample " << r << " SNP " << j;
      }
    }
  }
  // 851 calls each missing with probability 0.2: mean 170.2, sd 11.7; five sd either way.
  EXPECT_NEAR(static_cast<double>(missingCalls), 170.2, 58.5);
}

TEST(MakeDataset, PlantedPairsLieInTheirStrata) {
  ScratchDir scratch;
  const std::int64_t p = 90;
  const std::int64_t k = 3;
  ASSERT_EQ(RunMakeDataset(scratch / "set", {"--samples", "50", "--snps", std::to_string(p),
                                          "--planted", std::to_string(k)})
                .exitStatus,
            0);
  const auto lines = SplitLines(ReadFile(scratch / "set" / "planted.txt"));
  ASSERT_EQ(static_cast<std::int64_t>(lines.size()), k);
  // Pair i takes one SNP of stratum i and one of stratum i + K of 2K equal strata.
  const std::int64_t width = p / (2 * k);
  for (std::int64_t i = 0; i < k; ++i) {
    const auto tokens = Tokens(lines[static_cast<std::size_t>(i)]);
    ASSERT_EQ(tokens.size(), 2u);
    const std::int64_t a = std::stoll(tokens[0]);
    const std::int64_t b = std::stoll(tokens[1]);
    EXPECT_LT(a, b);
    EXPECT_EQ(a / width, i) << lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(b / width, i + k) << lines[static_cast<std::size_t>(i)];
  }
  ASSERT_EQ(RunMakeDataset(scratch / "none", {"--samples", "50", "--snps", "20"}).exitStatus, 0);
  EXPECT_EQ(ReadFile(scratch / "none" / "planted.txt"), "");
}

// ---- Options ----------------------------------------------------------------------------

TEST(MakeDataset, HelpExitsZeroWithTheUsage) {
  ScratchDir scratch;
  for (const char* flag : {"--help", "-h"}) {
    const RunResult run = RunProgram(kMakeDataset, scratch.path(), {flag});
    EXPECT_EQ(run.exitStatus, 0) << flag;
    EXPECT_EQ(run.out.rfind("Usage: make-dataset", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

struct BadOptionCase {
  const char* name;
  std::vector<std::string> arguments;  // without --out unless the case is about it
  const char* message;                 // expected within the error stream
  bool withOut = true;
};

void PrintTo(const BadOptionCase& c, std::ostream* os) { *os << c.name; }

class BadOption : public testing::TestWithParam<BadOptionCase> {};

TEST_P(BadOption, ExitsTwoWithAMessageAndWritesNothing) {
  const BadOptionCase& c = GetParam();
  ScratchDir scratch;
  std::vector<std::string> arguments = c.arguments;
  if (c.withOut) arguments.insert(arguments.begin(), {"--out", (scratch / "set").string()});
  const RunResult run = RunProgram(kMakeDataset, scratch.path(), arguments);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Try 'make-dataset --help'"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(scratch.Exists("set"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadOption,
    testing::Values(
        BadOptionCase{"NoArguments", {}, "--out is required", false},
        BadOptionCase{"NoOut", {"--samples", "10", "--snps", "10"}, "--out is required", false},
        BadOptionCase{"NoSamples", {"--snps", "10"}, "--samples is required"},
        BadOptionCase{"NoSnps", {"--samples", "10"}, "--snps is required"},
        BadOptionCase{"ZeroSamples", {"--samples", "0", "--snps", "10"}, "--samples is required"},
        BadOptionCase{"SamplesNotANumber", {"--samples", "ten", "--snps", "10"},
                      "--samples expects a non-negative integer, got 'ten'"},
        BadOptionCase{"NegativeSnps", {"--samples", "10", "--snps", "-5"},
                      "--snps expects a non-negative integer, got '-5'"},
        BadOptionCase{"SnpsTrailingText", {"--samples", "10", "--snps", "5x"},
                      "--snps expects a non-negative integer, got '5x'"},
        BadOptionCase{"ZeroFiles", {"--samples", "10", "--snps", "10", "--files", "0"},
                      "--files must be between 1 and the number of SNPs (10), got 0"},
        BadOptionCase{"MoreFilesThanSnps", {"--samples", "10", "--snps", "3", "--files", "4"},
                      "--files must be between 1 and the number of SNPs (3), got 4"},
        BadOptionCase{"CaseFractionZero", {"--samples", "10", "--snps", "10", "--case-fraction", "0"},
                      "--case-fraction must be strictly between 0 and 1"},
        BadOptionCase{"CaseFractionOne", {"--samples", "10", "--snps", "10", "--case-fraction", "1"},
                      "--case-fraction must be strictly between 0 and 1"},
        BadOptionCase{"CaseFractionNotFinite",
                      {"--samples", "10", "--snps", "10", "--case-fraction", "nan"},
                      "--case-fraction expects a number, got 'nan'"},
        BadOptionCase{"MafMinZero", {"--samples", "10", "--snps", "10", "--maf-min", "0"},
                      "--maf-min must be greater than 0"},
        BadOptionCase{"MafMaxAboveHalf", {"--samples", "10", "--snps", "10", "--maf-max", "0.6"},
                      "--maf-max must be at most 0.5"},
        BadOptionCase{"MafMinAboveMax",
                      {"--samples", "10", "--snps", "10", "--maf-min", "0.4", "--maf-max", "0.3"},
                      "--maf-min must not exceed --maf-max"},
        BadOptionCase{"LineEnd", {"--samples", "10", "--snps", "10", "--line-end", "cr"},
                      "--line-end expects lf or crlf, got 'cr'"},
        BadOptionCase{"Separator", {"--samples", "10", "--snps", "10", "--separator", "comma"},
                      "--separator expects space or tab, got 'comma'"},
        BadOptionCase{"TooManyPlanted", {"--samples", "10", "--snps", "11", "--planted", "6"},
                      "--planted K needs 2K <= number of SNPs (11), got K = 6"},
        BadOptionCase{"EffectAboveOne",
                      {"--samples", "10", "--snps", "10", "--planted-effect", "1.5"},
                      "--planted-effect must be between 0 and 1"},
        BadOptionCase{"UnknownOption", {"--samples", "10", "--snps", "10", "--colour", "red"},
                      "unknown option '--colour'"},
        BadOptionCase{"UnknownOptionWithValue", {"--samples", "10", "--snps", "10", "--colour=red"},
                      "unknown option '--colour'"},
        BadOptionCase{"Positional", {"--samples", "10", "--snps", "10", "extra"},
                      "unexpected argument 'extra'"},
        BadOptionCase{"MissingValue", {"--samples", "10", "--snps"}, "--snps needs a value"},
        BadOptionCase{"Format", {"--samples", "10", "--snps", "10", "--format", "csv"},
                      "--format expects text, bed, vcf or bcf, got 'csv'"},
        BadOptionCase{"MissingCallsInText", {"--samples", "10", "--snps", "10", "--missing", "0.1"},
                      "--missing needs --format bed"},
        BadOptionCase{"MissingRateOne",
                      {"--samples", "10", "--snps", "10", "--format", "bed", "--missing", "1"},
                      "--missing must be at least 0 and below 1"},
        BadOptionCase{"PrefixInText", {"--samples", "10", "--snps", "10", "--prefix", "x"},
                      "--prefix needs --format bed"},
        BadOptionCase{"PrefixWithSlash",
                      {"--samples", "10", "--snps", "10", "--format", "bed", "--prefix", "a/b"},
                      "--prefix expects a file name without '/', got 'a/b'"},
        BadOptionCase{"FilesOfBed", {"--samples", "10", "--snps", "10", "--format", "bed", "--files", "2"},
                      "--files applies to --format text only"}),
    [](const testing::TestParamInfo<BadOptionCase>& info) { return info.param.name; });

// ---- The screen on generated data ---------------------------------------------------------

class PlantedScreen : public testing::TestWithParam<int> {};

// Planted pairs at the default effect carry statistics near 500 at n = 2000, far above
// the thresholds of 40 and 60, so the screen records each one.
TEST_P(PlantedScreen, RecordsEveryPlantedPair) {
  ScratchDir scratch;
  const auto dir = scratch / "set";
  ASSERT_EQ(RunMakeDataset(dir, {"--samples", "2000", "--snps", "200", "--files", "2", "--planted",
                              "2", "--seed", std::to_string(GetParam())})
                .exitStatus,
            0);
  const PairSet planted = PlantedPairs(dir);
  ASSERT_EQ(planted.size(), 2u);
  const RunResult run = Screen(dir);
  EXPECT_EQ(run.exitStatus, 1);
  ASSERT_EQ(run.err, "") << run.out;
  const PairSet recorded = RecordedPairs(dir);
  for (const auto& pair : planted) {
    EXPECT_EQ(recorded.count(pair), 1u) << "planted pair " << pair.first << " " << pair.second
                                        << " not recorded";
  }
  // The other 19898 pairs are null pairs; see NullScreen for why at most 2 are allowed.
  EXPECT_LE(recorded.size(), planted.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlantedScreen, testing::Values(1, 2, 3));

class NullScreen : public testing::TestWithParam<int> {};

// Without planted pairs the phenotype is independent of every genotype. A pair is
// recorded when a partial statistic exceeds 40 or the full one exceeds 60. Under the
// null the full statistic (2 x 3 x 3 table against group independent of the joint
// genotype) is approximately chi-square with 8 degrees of freedom and each partial one
// (against a model with one SNP's effect) with 6. For even degrees 2m,
// P(chi2 > x) = exp(-x/2) sum_{i<m} (x/2)^i / i!:
//   P(chi2_8 > 60) = exp(-30) (1 + 30 + 450 + 4500)  = 4.7e-10,
//   P(chi2_6 > 40) = exp(-20) (1 + 20 + 200)         = 4.5e-7,
// so a pair is recorded with probability at most 2 x 4.5e-7 + 4.7e-10 = 9.1e-7, and the
// 200 x 199 / 2 = 19900 pairs give about 0.018 recorded pairs in expectation. Even if
// the approximation were off by a factor of ten, three or more records would occur with
// probability about 0.18^3 / 6 < 0.001.
TEST_P(NullScreen, RecordsAtMostAFewPairs) {
  ScratchDir scratch;
  const auto dir = scratch / "set";
  ASSERT_EQ(RunMakeDataset(dir, {"--samples", "1000", "--snps", "200", "--seed",
                              std::to_string(GetParam())})
                .exitStatus,
            0);
  EXPECT_EQ(ReadFile(dir / "planted.txt"), "");
  const RunResult run = Screen(dir);
  EXPECT_EQ(run.exitStatus, 1);
  ASSERT_EQ(run.err, "") << run.out;
  EXPECT_LE(RecordedPairs(dir).size(), 2u);
  // The run itself was complete: one marginal line per SNP.
  EXPECT_EQ(SplitLines(ReadFile(dir / "MarginalAssociation.txt")).size(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NullScreen, testing::Values(1, 2, 3));

}  // namespace
