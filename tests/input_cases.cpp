#include "input_cases.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "generated_data.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// ---- The small hand-written data set ---------------------------------------------------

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

ConsoleShape BaseShape(int n = 4) { return ConsoleShape{{"d1", "d2"}, n, {3, 2}, 2, 2}; }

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

// ---- What a case expects -----------------------------------------------------------------

std::function<void(const fs::path&)> Writes(Files files) {
  return [files = std::move(files)](const fs::path& dir) {
    for (const auto& [name, content] : files) WriteFile(dir / name, content);
  };
}

std::function<ConsoleShape(const fs::path&)> Fixed(ConsoleShape shape) {
  return [shape = std::move(shape)](const fs::path&) { return shape; };
}

std::function<std::string(const fs::path&)> Fixed(std::string error) {
  return [error = std::move(error)](const fs::path&) { return error; };
}

bool IsRegularFile(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }

long long NumberOr(const std::string& token, long long otherwise) {
  char* end = nullptr;
  const long long value = std::strtoll(token.c_str(), &end, 10);
  return !token.empty() && *end == '\0' ? value : otherwise;
}

// The shape of a generated data set, read from its files independently of the programs:
// the list's names, the first file's line feeds, each file's first-line tokens, and the
// cases (non-zero phenotypes) among the first file's rows. Files that cannot be read end
// the list of sizes; the log of such a run stops before it reports them.
ConsoleShape ShapeOf(const fs::path& dir) {
  ConsoleShape shape;
  if (!IsRegularFile(dir / "filenamelist.txt")) return shape;
  shape.files = Tokens(ReadFile(dir / "filenamelist.txt"));
  for (std::size_t f = 0; f < shape.files.size(); ++f) {
    if (!IsRegularFile(dir / shape.files[f])) break;
    const std::string text = ReadFile(dir / shape.files[f]);
    shape.snps.push_back(static_cast<int>(Tokens(text.substr(0, text.find('\n'))).size()) - 1);
    if (f != 0) continue;
    shape.n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const std::vector<std::string> rows = LinesOf(dir / shape.files[f]);
    for (int r = 0; r < shape.n; ++r) {
      const std::vector<std::string> tokens = Tokens(rows[r]);
      const bool isCase = !tokens.empty() && NumberOr(tokens[0], 1) != 0;
      ++(isCase ? shape.ncase : shape.nctrl);
    }
  }
  return shape;
}

// "FILE:LINE: phenotype X differs from the phenotype Y of the same row in data1.txt", with
// X and Y read from the two files.
std::function<std::string(const fs::path&)> PhenotypeMismatch(std::string file, std::size_t line) {
  return [file = std::move(file), line](const fs::path& dir) {
    const auto phenotype = [&](const std::string& name) {
      return std::to_string(NumberOr(TokenAt(dir / name, line, 1), -1));
    };
    return file + ":" + std::to_string(line) + ": phenotype " + phenotype(file) + " differs from the phenotype " +
           phenotype("data1.txt") + " of the same row in data1.txt";
  };
}

// The base of the large malformed data sets: 1600 samples, three files of 1000 SNPs
// (3.2 MB each, so each file is read in several pieces by pairscreen-mt).
void WriteMalformedBase(const fs::path& dir) {
  MakeDataSet(dir, {"--samples", "1600", "--snps", "3000", "--files", "3", "--seed", "31"});
}

// A case on the large base data set, edited by `edit`.
std::function<void(const fs::path&)> OnBase(std::function<void(const fs::path&)> edit) {
  return [edit = std::move(edit)](const fs::path& dir) {
    WriteMalformedBase(dir);
    edit(dir);
  };
}

}  // namespace

void PrintTo(const RejectedInput& c, std::ostream* out) { *out << c.name; }
void PrintTo(const AcceptedInput& c, std::ostream* out) { *out << c.name; }

Files PlainDataSet() { return kPlain; }
ConsoleShape PlainShape() { return BaseShape(); }

const char* const kMtNoInputLine =
    "no input: there is no filenamelist.txt in the working directory; give --bfile PREFIX "
    "(a PLINK fileset PREFIX.bed, .bim, .fam) or --vcf FILE, or run where filenamelist.txt lists the text "
    "data files";

std::vector<RejectedInput> RejectedInputs() {
  std::vector<RejectedInput> cases;
  // A hand-written data set: where the log stops and the error line.
  auto add = [&cases](std::string name, Files files, ConsoleShape shape, LogEnd end, int endFile,
                      std::string error) {
    cases.push_back({std::move(name), Writes(std::move(files)), Fixed(std::move(shape)), Fixed(std::move(error)),
                     end, endFile, "", ""});
  };
  // A generated data set, whose shape is read from its files.
  auto generated = [&cases](std::string name, std::function<void(const fs::path&)> build, LogEnd end,
                            int endFile, std::string error, std::string vanishingFile = "") {
    cases.push_back({std::move(name), std::move(build), ShapeOf, Fixed(std::move(error)), end, endFile,
                     std::move(vanishingFile), ""});
  };

  // ---- Small hand-written data sets: each fault alone ----

  // Tokens that are not signed decimal integers, or outside the signed 32-bit range.
  add("PhenotypeNotANumberFirstFile", TwoFiles("1 0 1 2\nNA 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:2: 'NA' in column 1 is not a whole number");
  add("GenotypeDecimalPointFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 1.0 1\n0 0 0 0\n", kSecond),
      BaseShape(), LogEnd::kFirstName, 0, "d1:3: '1.0' in column 3 is not a whole number");
  add("GenotypeLoneSignOnFirstLine", TwoFiles("1 + 1 2\n0 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:1: '+' in column 2 is not a whole number");
  add("PhenotypeLoneMinusFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0 1\n- 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:4: '-' in column 1 is not a whole number");
  add("GenotypeDoubleSignLaterFile", TwoFiles(kFirst, "1 0 1\n0 --1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:2: '--1' in column 2 is not a whole number");
  add("PhenotypeHexadecimalLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0x1 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:4: '0x1' in column 1 is not a whole number");
  add("GenotypeUnprintableBytesShownEscaped",
      TwoFiles(kFirst, std::string("1 0 1\n0 1 1\n1 2 N\x01'\n0 0 1\n")), BaseShape(), LogEnd::kLoadLine, 2,
      "d2:3: 'N\\x01\\x27' in column 3 is not a whole number");
  add("GenotypeNulByteLaterFile", TwoFiles(kFirst, std::string("1 0 1\n0 1 1\n1 2 0\n0 0 1\0\n", 25)),
      BaseShape(), LogEnd::kLoadLine, 2, "d2:4: '1\\x00' in column 3 is not a whole number");
  add("PhenotypeAboveInt32FirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0 1\n2147483648 0 0 0\n", kSecond),
      BaseShape(), LogEnd::kFirstName, 0, "d1:4: '2147483648' in column 1" + kRange);
  add("PhenotypeAboveInt32LaterFile", TwoFiles(kFirst, "1 0 1\n99999999999999999999 1 1\n1 2 0\n0 0 1\n"),
      BaseShape(), LogEnd::kLoadLine, 2, "d2:2: '99999999999999999999' in column 1" + kRange);
  add("GenotypeBelowInt32LaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 -2147483649\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:3: '-2147483649' in column 3" + kRange);
  add("GenotypeAboveInt32FirstFile", TwoFiles("1 0 1 2\n0 1 4294967296 0\n1 2 0 1\n0 0 0 0\n", kSecond),
      BaseShape(), LogEnd::kFirstName, 0, "d1:2: '4294967296' in column 3" + kRange);

  // Genotype codes other than 0, 1 and 2.
  add("GenotypeThreeFirstFile", TwoFiles("1 0 1 2\n0 1 1 3\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:2: genotype '3' in column 4" + kMissing);
  add("GenotypeMinusNineFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 -9 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:3: genotype '-9' in column 2" + kMissing);
  add("GenotypeMinusOneLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 -1 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:4: genotype '-1' in column 2" + kMissing);
  add("GenotypeLargeInt32LaterFile", TwoFiles(kFirst, "1 0 2147483647\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:1: genotype '2147483647' in column 3" + kMissing);

  // Rows of the wrong length, and blank lines.
  add("RowTooShortFirstFile", TwoFiles("1 0 1 2\n0 1 1 0\n1 2 0\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:3: the line holds 3 values, expected 4" + Rest(3));
  add("RowTooLongFirstFile", TwoFiles("1 0 1 2\n0 1 1 0 2\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(),
      LogEnd::kFirstName, 0, "d1:2: the line holds 5 values, expected 4" + Rest(3));
  add("RowOnlyPhenotypeLaterFile", TwoFiles(kFirst, "1 0 1\n0\n1 2 0\n0 0 1\n"), BaseShape(), LogEnd::kLoadLine,
      2, "d2:2: the line holds 1 values, expected 3" + Rest(2));
  add("RowTooLongLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n0 0 1 1 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:4: the line holds 5 values, expected 3" + Rest(2));
  add("BlankLineInsideFirstFile", TwoFiles("1 0 1 2\n\n0 1 1 0\n1 2 0 1\n0 0 0 0\n", kSecond), BaseShape(5),
      LogEnd::kFirstName, 0, "d1:2: " + kBlank);
  add("WhiteSpaceLineInsideLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n \t \n1 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:3: " + kBlank);
  add("TrailingBlankLinesFirstFile", TwoFiles(kFirst + "\n\n", kSecond), BaseShape(6), LogEnd::kFirstName, 0,
      "d1:5: " + kBlank);
  add("TrailingCrLfLineFirstFile", TwoFiles("1 0 1 2\r\n0 1 1 0\r\n1 2 0 1\r\n0 0 0 0\r\n\r\n", kSecond),
      BaseShape(5), LogEnd::kFirstName, 0, "d1:5: " + kBlank);

  // Phenotypes of a later file that differ from the first file's.
  add("PhenotypeDiffersLaterFile", TwoFiles(kFirst, "1 0 1\n0 1 1\n0 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:3: phenotype 0 differs from the phenotype 1 of the same row in d1");
  add("MoreCasesInLaterFile", TwoFiles(kFirst, "1 0 1\n1 1 1\n1 2 0\n1 0 1\n"), BaseShape(), LogEnd::kLoadLine,
      2, "d2:2: phenotype 1 differs from the phenotype 0 of the same row in d1");
  // The phenotypes are compared as written, not only as case or control.
  add("OtherCaseCodeLaterFile", TwoFiles(kFirst, "2 0 1\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kLoadLine, 2, "d2:1: phenotype 2 differs from the phenotype 1 of the same row in d1");
  add("PhenotypeDiffersThirdFile",
      Files{{"filenamelist.txt", "d1\nd2\nd3\n"},
            {"d1", kFirst},
            {"d2", kSecond},
            {"d3", "1 2\n0 2\n1 2\n1 2\n"}},
      ConsoleShape{{"d1", "d2", "d3"}, 4, {3, 2, 1}, 2, 2}, LogEnd::kLoadLine, 3,
      "d3:4: phenotype 1 differs from the phenotype 0 of the same row in d1");

  // No data file, no sample, no SNP column; files that cannot be opened.
  add("FileListMissing", Files{{"d1", kFirst}, {"d2", kSecond}}, BaseShape(), LogEnd::kNothing, 0,
      "can't open input file filenamelist.txt");
  cases.back().mtError = kMtNoInputLine;
  add("FileListEmpty", Files{{"filenamelist.txt", ""}, {"d1", kFirst}}, BaseShape(), LogEnd::kStart, 0,
      "filenamelist.txt: the list names no data file");
  add("FileListOnlyWhiteSpace", Files{{"filenamelist.txt", " \n\t\r\n\n"}, {"d1", kFirst}}, BaseShape(),
      LogEnd::kStart, 0, "filenamelist.txt: the list names no data file");
  add("FirstFileWithoutLineFeed", TwoFiles("1 0 1 2", kSecond), BaseShape(), LogEnd::kScanLine, 1,
      "d1: the first data file holds no line feed, so the data set has no sample");
  add("FirstFileEmpty", TwoFiles("", kSecond), BaseShape(), LogEnd::kScanLine, 1, "d1:1: " + NoSnp(0));
  add("FirstFileOnlyPhenotypes", TwoFiles("1\n0\n1\n0\n", kSecond), BaseShape(), LogEnd::kScanLine, 1,
      "d1:1: " + NoSnp(1));
  add("LaterFileOnlyPhenotypes", TwoFiles(kFirst, "1\n0\n1\n0\n"), BaseShape(), LogEnd::kScanLine, 2,
      "d2:1: " + NoSnp(1));
  add("LaterFileBlankFirstLine", TwoFiles(kFirst, "\n1 0 1\n0 1 1\n1 2 0\n0 0 1\n"), BaseShape(),
      LogEnd::kScanLine, 2, "d2:1: " + NoSnp(0));
  add("LaterFileMissing", Files{{"filenamelist.txt", kList}, {"d1", kFirst}}, BaseShape(), LogEnd::kScanLine, 1,
      "can't open input file d2");
  add("FirstFileMissing", Files{{"filenamelist.txt", kList}, {"d2", kSecond}}, BaseShape(), LogEnd::kStart, 0,
      "can't open input file d1");

  // A later file that ends before n complete rows.
  add("LaterFileEndsEarly", TwoFiles(kFirst, "1 0 1\n0 1 1\n1 2 0\n"), BaseShape(), LogEnd::kLoadLine, 2,
      "d2: the file ends after 3 rows, but d1 has 4 samples");
  add("LaterFileOnlyFirstRow", TwoFiles(kFirst, "1 0 1"), BaseShape(), LogEnd::kLoadLine, 2,
      "d2: the file ends after 1 rows, but d1 has 4 samples");

  // ---- The file list and the first file ----

  // Two cases, two controls.
  const std::string base = "1 0 1\n1 0 0\n0 2 1\n0 2 0\n";
  add("MissingList", Files{{"data1.txt", base}}, ConsoleShape{}, LogEnd::kNothing, 0,
      "can't open input file filenamelist.txt");
  cases.back().mtError = kMtNoInputLine;
  add("MissingSecondDataFile", Files{{"filenamelist.txt", "data1.txt data2.txt\n"}, {"data1.txt", base}},
      ConsoleShape{{"data1.txt", "data2.txt"}, 4, {2}, 2, 2}, LogEnd::kScanLine, 1,
      "can't open input file data2.txt");

  // ---- Sizes beyond the program's 32-bit counts ----

  // More SNPs than the program's signed 32-bit positions can index (9 counts per SNP must
  // fit: at most 2147483647 / 9 = 238609294 SNPs). Built cheaply from one file of 1000000
  // SNP columns named 239 times in the list: 239000000 SNPs in all. The run must stop
  // after the DataSize lines, before "p = ". (A single line, a sample count or a file list
  // beyond the 32-bit range would need files of gigabytes; not built here.)
  {
    constexpr int kColumns = 1000000;
    constexpr int kFiles = 239;
    ConsoleShape shape{std::vector<std::string>(kFiles, "big"), 1, std::vector<int>(kFiles, kColumns), 1, 0};
    cases.push_back({"TotalSnpCountBeyondIndexRange",
                     [](const fs::path& dir) {
                       std::string row = "1";
                       row.reserve(2 * kColumns + 2);
                       for (int s = 0; s < kColumns; ++s) row += " 0";
                       std::string list;
                       for (int f = 0; f < kFiles; ++f) list += "big\n";
                       WriteFile(dir / "big", row + "\n");
                       WriteFile(dir / "filenamelist.txt", list);
                     },
                     Fixed(std::move(shape)),
                     Fixed(std::string(
                         "the data files hold 239000000 SNPs in all, more than the 238609294 this program can index")),
                     LogEnd::kDataSizeLine, kFiles, "", ""});
  }

  // ---- Large generated data sets: faults deep in files read in several pieces ----

  generated("BadTokenInLaterFile", OnBase([](const fs::path& d) { SetToken(d / "data3.txt", 1100, 5, "x"); }),
            LogEnd::kLoadLine, 3, "data3.txt:1100: 'x' in column 5 is not a whole number");
  generated("GenotypeThreeInFirstFile", OnBase([](const fs::path& d) { SetToken(d / "data1.txt", 900, 17, "3"); }),
            LogEnd::kFirstName, 0, "data1.txt:900: genotype '3' in column 17" + kMissing);
  generated("FirstFileFaultsInTwoPieces", OnBase([](const fs::path& d) {
              SetToken(d / "data1.txt", 1450, 2, "-1");
              SetToken(d / "data1.txt", 620, 999, "1.0");
            }),
            LogEnd::kFirstName, 0, "data1.txt:620: '1.0' in column 999 is not a whole number");
  generated("LaterFileFaultsInTwoPieces", OnBase([](const fs::path& d) {
              SetToken(d / "data2.txt", 1590, 3, "9");
              SetToken(d / "data2.txt", 700, 1001, "99999999999");
            }),
            LogEnd::kLoadLine, 2, "data2.txt:700: '99999999999' in column 1001" + kRange);
  generated("FaultInLastRowOfLastFile", OnBase([](const fs::path& d) { SetToken(d / "data3.txt", 1600, 1001, "2 1"); }),
            LogEnd::kLoadLine, 3, "data3.txt:1600: the line holds 1002 values, expected 1001" + Rest(1000));
  generated("BlankLineInLaterFile", OnBase([](const fs::path& d) { SetLine(d / "data2.txt", 800, ""); }),
            LogEnd::kLoadLine, 2, "data2.txt:800: " + kBlank);
  generated("WhiteSpaceLineInLaterFile", OnBase([](const fs::path& d) { SetLine(d / "data3.txt", 1200, " \t \r"); }),
            LogEnd::kLoadLine, 3, "data3.txt:1200: " + kBlank);
  generated("MissingValueInFirstFile", OnBase([](const fs::path& d) { SetToken(d / "data1.txt", 1000, 1001, ""); }),
            LogEnd::kFirstName, 0, "data1.txt:1000: the line holds 1000 values, expected 1001" + Rest(1000));
  generated("FirstFileEndsWithBlankLine",
            [](const fs::path& d) {
              WriteExactGroups(d, 50, 50, 20, 40, Layout{{20}});
              Append(d / "data1.txt", "\n");
            },
            LogEnd::kFirstName, 0, "data1.txt:101: " + kBlank);
  generated("LargeLaterFileEndsEarly", OnBase([](const fs::path& d) { KeepRows(d / "data3.txt", 1000); }),
            LogEnd::kLoadLine, 3, "data3.txt: the file ends after 1000 rows, but data1.txt has 1600 samples");
  generated("LaterFileEndsEarlyWithoutLineFeed", OnBase([](const fs::path& d) {
              KeepRows(d / "data2.txt", 1599);
              const std::string text = ReadFile(d / "data2.txt");
              WriteFile(d / "data2.txt", text.substr(0, text.size() - 1));
            }),
            LogEnd::kLoadLine, 2, "data2.txt: the file ends after 1599 rows, but data1.txt has 1600 samples");
  cases.push_back({"PhenotypeMismatchBeforeLaterFault", OnBase([](const fs::path& d) {
                     FlipPhenotype(d / "data2.txt", 1300);
                     SetToken(d / "data3.txt", 10, 4, "y");
                   }),
                   ShapeOf, PhenotypeMismatch("data2.txt", 1300), LogEnd::kLoadLine, 2, "", ""});
  // Row 7 spells its phenotype differently but with the same value, which is accepted.
  cases.push_back({"PhenotypeSpelledDifferently",
                   [](const fs::path& d) {
                     WriteExactGroups(d, 30, 30, 20, 41, Layout{{10, 10}});
                     SetToken(d / "data2.txt", 7, 1, TokenAt(d / "data2.txt", 7, 1) == "0" ? "-0" : "+1");
                     FlipPhenotype(d / "data2.txt", 9);
                   },
                   ShapeOf, PhenotypeMismatch("data2.txt", 9), LogEnd::kLoadLine, 2, "", ""});
  generated("MissingThirdFileAndFaultInSecond", OnBase([](const fs::path& d) {
              SetToken(d / "data2.txt", 500, 6, "z");
              fs::remove(d / "data3.txt");
            }),
            LogEnd::kScanLine, 2, "can't open input file data3.txt");
  generated("ThirdFileGoneAtLoadingAndFaultInSecond",
            OnBase([](const fs::path& d) { SetToken(d / "data2.txt", 1500, 6, "z"); }), LogEnd::kLoadLine, 2,
            "data2.txt:1500: 'z' in column 6 is not a whole number", "data3.txt");
  generated("ThirdFileGoneAtLoading", WriteMalformedBase, LogEnd::kLoadLine, 2, "can't open input file data3.txt",
            "data3.txt");
  generated("SecondFileIsADirectory",
            [](const fs::path& d) {
              WriteExactGroups(d, 30, 30, 20, 42, Layout{{10, 10}});
              fs::remove(d / "data2.txt");
              fs::create_directory(d / "data2.txt");
            },
            LogEnd::kScanLine, 1, "can't open input file data2.txt");
  generated("ListedFileAbsent", [](const fs::path& d) { WriteFile(d / "filenamelist.txt", "absent.txt\n"); },
            LogEnd::kStart, 0, "can't open input file absent.txt");
  generated("NoFileList", [](const fs::path&) {}, LogEnd::kNothing, 0, "can't open input file filenamelist.txt");
  cases.back().mtError = kMtNoInputLine;
  generated("ListNamesNoFile", [](const fs::path& d) { WriteFile(d / "filenamelist.txt", ""); }, LogEnd::kStart, 0,
            "filenamelist.txt: the list names no data file");
  generated("ListOfWhiteSpaceOnly", [](const fs::path& d) { WriteFile(d / "filenamelist.txt", " \n\t\r\n"); },
            LogEnd::kStart, 0, "filenamelist.txt: the list names no data file");
  generated("LaterFileWithoutSnpColumn",
            [](const fs::path& d) {
              WriteExactGroups(d, 30, 30, 20, 43, Layout{{20}});
              WriteFile(d / "data2.txt", "1\n0\n");
              Append(d / "filenamelist.txt", "data2.txt\n");
            },
            LogEnd::kScanLine, 2, "data2.txt:1: " + NoSnp(1));
  generated("OnlyFileWithoutLineFeed",
            [](const fs::path& d) {
              WriteFile(d / "filenamelist.txt", "data1.txt\n");
              WriteFile(d / "data1.txt", "1 0 1 2");
            },
            LogEnd::kScanLine, 1, "data1.txt: the first data file holds no line feed, so the data set has no sample");
  return cases;
}

std::vector<AcceptedInput> AcceptedInputs() {
  std::vector<AcceptedInput> cases;
  auto accept = [&cases](std::string name, Files files, ConsoleShape shape, Files sameResultsAs) {
    cases.push_back({std::move(name), std::move(files), std::move(shape), std::move(sameResultsAs)});
  };
  // The later file's trailing white space and blank lines, after its n rows.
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
  // Rows after the first n of a later file are not read, whatever they hold.
  accept("LaterFileExtraRowsIgnored", TwoFiles(kFirst, kSecond + "1 1 1\n0 2 2\nNA x y z\n\n"), BaseShape(),
         kPlain);
  return cases;
}

VanishingFile::VanishingFile(const fs::path& dir, const std::string& name) : path_(dir / name) {
  watch_ = ::inotify_init1(IN_CLOEXEC);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  // Closings are watched too, though only openings are counted: the kernel merges an
  // event into the one before it when both are the same and unread, so two openings with
  // nothing between them would read as one when this thread is slow to wake.
  if (watch_ < 0 || stop_ < 0 || ::inotify_add_watch(watch_, path_.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    throw std::runtime_error("cannot watch " + path_.string());
  }
  watcher_ = std::thread([this] { Watch(); });
}

VanishingFile::~VanishingFile() {
  StopWatching();
  ::close(watch_);
  ::close(stop_);
}

void VanishingFile::StopWatching() {
  if (!watcher_.joinable()) return;
  const std::uint64_t one = 1;
  if (::write(stop_, &one, sizeof one) != sizeof one) std::abort();
  watcher_.join();
}

bool VanishingFile::raced() {
  StopWatching();
  // The watch follows the file itself, so an opening that found the file just before it
  // left is queued even when its event came after the unlink.
  return openings_ + PendingOpenings() > 1;
}

// Reads the opening events queued so far, without waiting.
int VanishingFile::PendingOpenings() {
  int openings = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd fd{watch_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) return openings;
    const ssize_t got = ::read(watch_, buffer, sizeof buffer);
    if (got <= 0) return openings;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++openings;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void VanishingFile::Watch() {
  pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
  while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0) {
      // The first opening: the file leaves the directory, the opener keeps reading it.
      openings_ = PendingOpenings();
      ::unlink(path_.c_str());
      return;
    }
  }
}

}  // namespace testing_support
