// pairscreen on input that breaks the data format: every such run must end with exit
// status 1, exactly one error line naming the file (and line) of the first fault, a
// console log that stops right where the fault is found, and no result file created or
// changed. Input the program accepts (trailing white space of a later file, extra rows,
// the first file's unterminated last line, CRLF line ends) must run to the end.
//
// Every expected error line below is written out by hand from the program's rules; the
// expected console log is built from the data set's shape by ExpectedLog, which restates
// the log's line formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::MaskSeconds;
using testing_support::RunProgram;
using testing_support::ScratchDir;

// ---- The console log -----------------------------------------------------------------

// Where the run stops: the last console line printed before the error line.
enum class Stop {
  kNothing,    // before any line (the file list cannot be opened)
  kStart,      // "start loading ..."
  kScanLine,   // "start getting data size of file F: NAME" of file `stopFile`
  kFirstName,  // the first data file's name, printed by the census
  kLoadLine,   // "Loading data in file F: NAME" of file `stopFile`
  kComplete,   // the whole log of a completed run
};

// What the log reports about the data set.
struct Shape {
  std::vector<std::string> files;  // data file names, in list order
  int n = 0;                       // line feeds of the first file
  std::vector<int> snps;           // p[i]: first-line tokens minus one
  int ncase = 0;
  int nctrl = 0;
};

int Words(int samples) { return (samples + 63) / 64; }

// The console log up to and including the stop line, with the seconds written "S" as
// MaskSeconds writes them.
std::string ExpectedLog(const Shape& shape, Stop stop, int stopFile) {
  std::string log;
  auto line = [&log](const std::string& text) { log += text + "\n"; };
  if (stop == Stop::kNothing) return log;
  line("start loading ...");
  if (stop == Stop::kStart) return log;
  for (int f = 1; f <= static_cast<int>(shape.files.size()); ++f) {
    line("start getting data size of file " + std::to_string(f) + ": " + shape.files[f - 1]);
    if (stop == Stop::kScanLine && f == stopFile) return log;
  }
  line("cputime for getting data size: S seconds.");
  line("n = " + std::to_string(shape.n));
  int p = 0;
  for (int f = 1; f <= static_cast<int>(shape.snps.size()); ++f) {
    line("DataSize " + std::to_string(f) + "-th file: p[" + std::to_string(f) +
         "] = " + std::to_string(shape.snps[f - 1]) + " ");
    p += shape.snps[f - 1];
  }
  line("p = " + std::to_string(p));
  line(shape.files[0]);
  if (stop == Stop::kFirstName) return log;
  line("total sample: " + std::to_string(shape.n) + " (ncase = " + std::to_string(shape.ncase) +
       "; nctrl = " + std::to_string(shape.nctrl) + ").");
  line("nLongIntcase = " + std::to_string(Words(shape.ncase)) +
       "; nLongIntctrl = " + std::to_string(Words(shape.nctrl)) + ".");
  for (int f = 1; f <= static_cast<int>(shape.files.size()); ++f) {
    line("Loading data in file " + std::to_string(f) + ": " + shape.files[f - 1]);
    if (stop == Stop::kLoadLine && f == stopFile) return log;
  }
  line("cputime for loading data: S seconds");
  line("The chisquare threshold of partial association:  40.0");
  line("The chisquare threshold of full association:  60.0");
  // Each pair statistic is a likelihood-ratio statistic of the phenotype's association,
  // at most 2 n ln 2; every completed run here has n = 4 (at most 5.6), far below the
  // thresholds 40 and 60, so no pair is recorded. Fewer than 100 SNPs: no progress line.
  line("AssociationCount = 0 ");
  line("cputime: S");
  return log;
}

// ---- The cases -------------------------------------------------------------------------

using Files = std::vector<std::pair<std::string, std::string>>;

struct BadInputCase {
  std::string name;
  Files files;  // every file of the working directory, the list included
  Shape shape;
  Stop stop = Stop::kComplete;
  int stopFile = 0;
  std::string error;    // the expected error line; empty for a run that completes
  Files sameResultsAs;  // for a completed run: a plainly written data set of the same samples
};

// The well-formed data set the cases alter: 4 samples (2 cases, 2 controls), 3 SNPs in
// d1 and 2 in d2.
const std::string kFirst =
    "1 0 1 2\n"
    "0 1 1 0\n"
    "1 2 0 1\n"
    "0 0 0 0\n";
const std::string kSecond =
    "1 0 1\n"
    "0 1 1\n"
    "1 2 0\n"
    "0 0 1\n";
const std::string kList = "d1\nd2\n";

Files TwoFiles(const std::string& first, const std::string& second) {
  return {{"filenamelist.txt", kList}, {"d1", first}, {"d2", second}};
}
const Files kPlain = TwoFiles(kFirst, kSecond);

Shape BaseShape(int n = 4) { return Shape{{"d1", "d2"}, n, {3, 2}, 2, 2}; }

std::string Rest(int p) {
  return " (the phenotype and " + std::to_string(p) + " genotypes, as on the file's first line)";
}
const std::string kMissing = " is not 0, 1 or 2 (missing genotypes are not supported in this format)";
const std::string kRange = " is outside the range of a signed 32-bit integer";
const std::string kBlank = "blank line; every line of a data file holds the row of one sample";
std::string NoSnp(int tokens) {
  return "the first line holds " + std::to_string(tokens) +
         " values, so the file has no SNP column (a phenotype and at least one genotype are needed)";
}

std::vector<BadInputCase> Cases() {
  std::vector<BadInputCase> cases;
  // A data set the program rejects: where the log stops and the error line.
  auto add = [&cases](std::string name, Files files, Shape shape, Stop stop, int stopFile,
                      std::string error) {
    cases.push_back(
        {std::move(name), std::move(files), std::move(shape), stop, stopFile, std::move(error), {}});
  };
  // A data set the program accepts, and the plainly written data set of the same samples.
  auto accept = [&cases](std::string name, Files files, Shape shape, Files sameResultsAs) {
    cases.push_back({std::move(name), std::move(files), std::move(shape), Stop::kComplete, 0, "",
                     std::move(sameResultsAs)});
  };

  // Tokens that are not signed decimal integers, or outside the signed 32-bit range.
  add("PhenotypeNotANumberFirstFile", TwoFiles("1 0 1 2\nNA 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:2: 'NA' in column 1 is not a whole number");
  add("GenotypeDecimalPointFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 1.0 1\n0 0 0 0\n", kSecond),
      BaseShape(), Stop::kFirstName, 0, "d1:3: '1.0' in column 3 is not a whole number");
  add("GenotypeLoneSignOnFirstLine", TwoFiles("1 + 1 2\n0 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:1: '+' in column 2 is not a whole number");
  add("PhenotypeLoneMinusFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0 1\n- 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:4: '-' in column 1 is not a whole number");
  add("GenotypeDoubleSignLaterFile", TwoFiles(kFirst, "1 0 1\n0 --1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:2: '--1' in column 2 is not a whole number");
  add("PhenotypeHexadecimalLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0x1 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:4: '0x1' in column 1 is not a whole number");
  add("GenotypeUnprintableBytesShownEscaped",
      TwoFiles(kFirst, std::string("1 0 1\n0 1 1\n1 2 N\x01'\n0 0 1\n")), BaseShape(), Stop::kLoadLine, 2,
      "d2:3: 'N\\x01\\x27' in column 3 is not a whole number");
  add("GenotypeNulByteLaterFile", TwoFiles(kFirst, std::string("1 0 1\n0 1 1\n1 2 0\n0 0 1\0\n", 25)),
      BaseShape(), Stop::kLoadLine, 2, "d2:4: '1\\x00' in column 3 is not a whole number");
  add("PhenotypeAboveInt32FirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0 1\n2147483648 0 0 0\n", kSecond),
      BaseShape(), Stop::kFirstName, 0, "d1:4: '2147483648' in column 1" + kRange);
  add("PhenotypeAboveInt32LaterFile", TwoFiles(kFirst, "1 0 1\n99999999999999999999 1 1\n1 2 0\n0 0 1\n"),
      BaseShape(), Stop::kLoadLine, 2, "d2:2: '99999999999999999999' in column 1" + kRange);
  add("GenotypeBelowInt32LaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 -2147483649\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:3: '-2147483649' in column 3" + kRange);
  add("GenotypeAboveInt32FirstFile", TwoFiles("1 0 1 2\n0 1 4294967296 0\n1 2 0 1\n0 0 0 0\n", kSecond),
      BaseShape(), Stop::kFirstName, 0, "d1:2: '4294967296' in column 3" + kRange);

  // Genotype codes other than 0, 1 and 2.
  add("GenotypeThreeFirstFile", TwoFiles("1 0 1 2\n0 1 1 3\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:2: genotype '3' in column 4" + kMissing);
  add("GenotypeMinusNineFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 -9 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:3: genotype '-9' in column 2" + kMissing);
  add("GenotypeMinusOneLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 -1 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:4: genotype '-1' in column 2" + kMissing);
  add("GenotypeLargeInt32LaterFile", TwoFiles(kFirst, "1 0 2147483647\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:1: genotype '2147483647' in column 3" + kMissing);

  // Rows of the wrong length, and blank lines.
  add("RowTooShortFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:3: the line holds 3 values, expected 4" + Rest(3));
  add("RowTooLongFirstFile", TwoFiles("1 0 1 2\n0 1 1 0 2\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      Stop::kFirstName, 0, "d1:2: the line holds 5 values, expected 4" + Rest(3));
  add("RowOnlyPhenotypeLaterFile", TwoFiles(kFirst, "1 0 1\n0\n1 2 0\n0 0 1\n"), BaseShape(), Stop::kLoadLine,
      2, "d2:2: the line holds 1 values, expected 3" + Rest(2));
  add("RowTooLongLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 0 1 1 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:4: the line holds 5 values, expected 3" + Rest(2));
  add("BlankLineInsideFirstFile", TwoFiles("1 0 1 2\n\n0 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(5),
      Stop::kFirstName, 0, "d1:2: " + kBlank);
  add("WhiteSpaceLineInsideLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n \t \n1 2 0\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:3: " + kBlank);
  add("TrailingBlankLinesFirstFile", TwoFiles(kFirst + "\n\n", kSecond), BaseShape(6), Stop::kFirstName, 0,
      "d1:5: " + kBlank);
  add("TrailingCrLfLineFirstFile", TwoFiles("1 0 1 2\r\n0 1 1 0\r\n1 2 0 1\r\n0 0 0 0\r\n\r\n", kSecond),
      BaseShape(5), Stop::kFirstName, 0, "d1:5: " + kBlank);
  // Accepted: the later file's trailing white space and blank lines, after its n rows.
  accept("TrailingWhiteSpaceLaterFileAccepted", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 0 1 \t\n\n  \n\n"),
         BaseShape(), kPlain);
  accept("CrLfLineEndsAccepted",
         TwoFiles("1 0 1 2\r\n0 1 1 0\r\n1 2 0 1\r\n0 0 0 0\r\n", "1 0 1\r\n0 1 1\r\n1 2 0\r\n0 0 1\r\n"),
         BaseShape(), kPlain);
  accept("TabsAndOtherWhiteSpaceAccepted",
         TwoFiles("1\t0\t1\t2\n0\v1\f1\r0\n  1 2  0 1  \n\t0 0 0 0\n", kSecond), BaseShape(), kPlain);
  accept("SignsAndLeadingZerosAccepted", TwoFiles("+1 0 1 2\n0 1 +1 -0\n1 2 00 01\n-0 0 0 0\n", kSecond),
         BaseShape(), kPlain);
  accept("LaterFileLastRowWithoutLineFeedAccepted", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 0 1"),
         BaseShape(), kPlain);
  accept("FirstFileUnterminatedLastLineIgnored", TwoFiles(kFirst + "1 2", kSecond), BaseShape(), kPlain);
  accept("FileListNamesOnOneLineAccepted",
         Files{{"filenamelist.txt", "  d1\t\td2  "}, {"d1", kFirst}, {"d2", kSecond}}, BaseShape(), kPlain);

  // Phenotypes of a later file that differ from the first file's.
  add("PhenotypeDiffersLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n0 2 0\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:3: phenotype 0 differs from the phenotype 1 of the same row in d1");
  add("MoreCasesInLaterFile", TwoFiles(kFirst, "1 0 1\n1 1 1\n1 2 0\n1 0 1\n"), BaseShape(), Stop::kLoadLine,
      2, "d2:2: phenotype 1 differs from the phenotype 0 of the same row in d1");
  // The phenotypes are compared as written, not only as case or control.
  add("OtherCaseCodeLaterFile", TwoFiles(kFirst, "2 0 1\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      Stop::kLoadLine, 2, "d2:1: phenotype 2 differs from the phenotype 1 of the same row in d1");
  add("PhenotypeDiffersThirdFile",
      Files{{"filenamelist.txt", "d1\nd2\nd3\n"},
            {"d1", kFirst},
            {"d2", kSecond},
            {"d3", "1 2\n0 2\n1 2\n1 2\n"}},
      Shape{{"d1", "d2", "d3"}, 4, {3, 2, 1}, 2, 2}, Stop::kLoadLine, 3,
      "d3:4: phenotype 1 differs from the phenotype 0 of the same row in d1");

  // No data file, no sample, no SNP column; files that cannot be opened.
  add("FileListMissing", Files{{"d1", kFirst}, {"d2", kSecond}}, BaseShape(), Stop::kNothing, 0,
      "can't open input file filenamelist.txt");
  add("FileListEmpty", Files{{"filenamelist.txt", ""}, {"d1", kFirst}}, BaseShape(), Stop::kStart, 0,
      "filenamelist.txt: the list names no data file");
  add("FileListOnlyWhiteSpace", Files{{"filenamelist.txt", " \n\t\r\n\n"}, {"d1", kFirst}}, BaseShape(),
      Stop::kStart, 0, "filenamelist.txt: the list names no data file");
  add("FirstFileWithoutLineFeed", TwoFiles("1 0 1 2", kSecond), BaseShape(), Stop::kScanLine, 1,
      "d1: the first data file holds no line feed, so the data set has no sample");
  add("FirstFileEmpty", TwoFiles("", kSecond), BaseShape(), Stop::kScanLine, 1, "d1:1: " + NoSnp(0));
  add("FirstFileOnlyPhenotypes", TwoFiles("1\n0\n1\n0\n", kSecond), BaseShape(), Stop::kScanLine, 1,
      "d1:1: " + NoSnp(1));
  add("LaterFileOnlyPhenotypes", TwoFiles(kFirst, "1\n0\n1\n0\n"), BaseShape(), Stop::kScanLine, 2,
      "d2:1: " + NoSnp(1));
  add("LaterFileBlankFirstLine", TwoFiles(kFirst, "\n1 0 1\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      Stop::kScanLine, 2, "d2:1: " + NoSnp(0));
  add("LaterFileMissing", Files{{"filenamelist.txt", kList}, {"d1", kFirst}}, BaseShape(), Stop::kScanLine, 1,
      "can't open input file d2");
  add("FirstFileMissing", Files{{"filenamelist.txt", kList}, {"d2", kSecond}}, BaseShape(), Stop::kStart, 0,
      "can't open input file d1");

  // A later file that ends before n complete rows.
  add("LaterFileEndsEarly", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n"), BaseShape(), Stop::kLoadLine, 2,
      "d2: the file ends after 3 rows, but d1 has 4 samples");
  add("LaterFileOnlyFirstRow", TwoFiles(kFirst, "1 0 1"), BaseShape(), Stop::kLoadLine, 2,
      "d2: the file ends after 1 rows, but d1 has 4 samples");

  // Sizes beyond the program's 32-bit counts: see SizeLimits below.

  // Rows after the first n of a later file are not read, whatever they hold.
  accept("LaterFileExtraRowsIgnored", TwoFiles(kFirst, kSecond + "1 1 1\n0 2 2\nNA x y z\n\n"), BaseShape(),
         kPlain);
  return cases;
}

// ---- Running a case ----------------------------------------------------------------------

const Files kStaleResults = {{"MarginalAssociation.txt", "stale marginal results\n"},
                             {"AssociationRecords.txt", "stale association records\n"},
                             {"cputime.txt", "stale run summary"}};

std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// cputime.txt with the digits after "cputime = " written "S".
std::string MaskSummarySeconds(const std::string& summary) {
  const std::string label = "cputime = ";
  const std::size_t at = summary.find(label);
  if (at == std::string::npos) return summary;
  const std::size_t digits = at + label.size();
  std::size_t end = digits;
  while (end < summary.size() && summary[end] >= '0' && summary[end] <= '9') ++end;
  if (end == digits) return summary;
  return summary.substr(0, digits) + "S" + summary.substr(end);
}

void WriteAll(const ScratchDir& dir, const Files& files) {
  for (const auto& [name, content] : files) dir.Write(name, content);
}

// Test names and failure messages show a case by its name.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadInputCase> RejectedCases() {
  std::vector<BadInputCase> rejected;
  for (const BadInputCase& c : Cases()) {
    if (!c.error.empty()) rejected.push_back(c);
  }
  return rejected;
}

std::vector<BadInputCase> AcceptedCases() {
  std::vector<BadInputCase> accepted;
  for (const BadInputCase& c : Cases()) {
    if (c.error.empty()) accepted.push_back(c);
  }
  return accepted;
}

// Every case runs against pairscreen and against pairscreen-mt at several thread counts.
using CaseAndProgram = std::tuple<BadInputCase, testing_support::Program>;
std::string CaseName(const testing::TestParamInfo<CaseAndProgram>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

class RejectedInputTest : public testing::TestWithParam<CaseAndProgram> {};

TEST_P(RejectedInputTest, FailsWithOneErrorLineAndLeavesResultsAlone) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  WriteAll(dir, c.files);
  WriteAll(dir, kStaleResults);
  const std::set<std::string> before = Listing(dir.path());

  const auto result = RunProgram(program, dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, c.error + "\n");
  EXPECT_EQ(MaskSeconds(result.out), ExpectedLog(c.shape, c.stop, c.stopFile));
  EXPECT_EQ(Listing(dir.path()), before) << "the failed run created or removed a file";
  for (const auto& [name, content] : kStaleResults) {
    EXPECT_EQ(dir.Read(name), content) << name << " was changed by a failed run";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectedInputTest,
                         testing::Combine(testing::ValuesIn(RejectedCases()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName);

class AcceptedInputTest : public testing::TestWithParam<CaseAndProgram> {};

// A run that completes: the whole log, no error line, and fresh results equal to those of
// the plainly written data set of the same samples.
TEST_P(AcceptedInputTest, CompletesWithTheResultsOfThePlainDataSet) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  WriteAll(dir, c.files);
  WriteAll(dir, kStaleResults);

  const auto result = RunProgram(program, dir.path());

  EXPECT_EQ(result.exitStatus, program.completeStatus);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskSeconds(result.out), ExpectedLog(c.shape, Stop::kComplete, 0));
  int p = 0;
  for (const int snps : c.shape.snps) p += snps;
  EXPECT_EQ(MaskSummarySeconds(dir.Read("cputime.txt")),
            "n= " + std::to_string(c.shape.n) + ", p = " + std::to_string(p) + ", cputime = S seconds.");
  const std::string marginal = dir.Read("MarginalAssociation.txt");
  EXPECT_EQ(std::count(marginal.begin(), marginal.end(), '\n'), p);
  EXPECT_EQ(dir.Read("AssociationRecords.txt"), "");

  ScratchDir plainDir;
  WriteAll(plainDir, c.sameResultsAs);
  const auto plain = RunProgram(PAIRSCREEN_BIN, plainDir.path());
  ASSERT_EQ(plain.exitStatus, 1);
  ASSERT_EQ(plain.err, "");
  EXPECT_EQ(marginal, plainDir.Read("MarginalAssociation.txt"));
  EXPECT_EQ(dir.Read("AssociationRecords.txt"), plainDir.Read("AssociationRecords.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedInputTest,
                         testing::Combine(testing::ValuesIn(AcceptedCases()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName);

// The stale result files of the cases must really be what a completed run replaces:
// check once that a plain run does overwrite them, so that "unchanged" above means
// something.
TEST(BadInputBaseline, PlainDataSetReplacesStaleResults) {
  ScratchDir dir;
  WriteAll(dir, kPlain);
  WriteAll(dir, kStaleResults);
  const auto result = RunProgram(PAIRSCREEN_BIN, dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskSeconds(result.out), ExpectedLog(BaseShape(), Stop::kComplete, 0));
  for (const auto& [name, content] : kStaleResults) EXPECT_NE(dir.Read(name), content) << name;
}

// A data set of more SNPs than the program's signed 32-bit positions can index (9 counts
// per SNP must fit: at most 2147483647 / 9 = 238609294 SNPs). Built cheaply from one
// file of 1000000 SNP columns named 239 times in the list: 239000000 SNPs in all. The
// run must stop after the DataSize lines, before "p = ". (A single line, a sample count
// or a file list beyond the 32-bit range would need files of gigabytes; not built here.)
TEST(SizeLimits, TotalSnpCountBeyondIndexRange) {
  constexpr int kColumns = 1000000;
  constexpr int kFiles = 239;
  std::string row = "1";
  row.reserve(2 * kColumns + 2);
  for (int s = 0; s < kColumns; ++s) row += " 0";
  std::string list;
  for (int f = 0; f < kFiles; ++f) list += "big\n";
  ScratchDir dir;
  dir.Write("big", row + "\n");
  dir.Write("filenamelist.txt", list);
  WriteAll(dir, kStaleResults);

  const auto result = RunProgram(PAIRSCREEN_BIN, dir.path());

  std::string expectedLog = "start loading ...\n";
  for (int f = 1; f <= kFiles; ++f)
    expectedLog += "start getting data size of file " + std::to_string(f) + ": big\n";
  expectedLog += "cputime for getting data size: S seconds.\nn = 1\n";
  for (int f = 1; f <= kFiles; ++f) {
    expectedLog += "DataSize " + std::to_string(f) + "-th file: p[" + std::to_string(f) + "] = 1000000 \n";
  }
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "the data files hold 239000000 SNPs in all, more than the 238609294 this program can index\n");
  EXPECT_EQ(MaskSeconds(result.out), expectedLog);
  for (const auto& [name, content] : kStaleResults) EXPECT_EQ(dir.Read(name), content) << name;
}

}  // namespace
