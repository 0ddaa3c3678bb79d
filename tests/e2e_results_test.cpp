// The program's results on the example data set and on a small hand-made one, checked
// against the data files themselves: the data are parsed here, every SNP's and every
// pair's statistics recomputed in long double, and compared with the files written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console_log.h"
#include "reference_statistics.h"
#include "test_support.h"

namespace {

using testing_support::ConsoleShape;
using testing_support::MaskSeconds;
using testing_support::ReferenceStatistics;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;

// ---- The data set, read independently of the program ---------------------------------

struct DataSet {
  // File names in the order filenamelist.txt gives them; that order also fixes the numbering of
  // the SNPs across files.
  std::vector<std::string> names;
  std::vector<int> snpsPerFile;
  int n = 0;
  std::vector<int> group;                  // per sample: 0 case, 1 control
  std::vector<std::vector<int>> genotype;  // [snp][sample]
  int groupSize[2] = {0, 0};
};

// SNPs are numbered on from file to file, while samples are matched by row number alone. Groups
// come from the first file; the first column of later files is skipped without a check. A file
// with fewer rows than the first one makes lines.at() throw.
DataSet ReadDataSet(const ScratchDir& dir) {
  DataSet data;
  data.names = Tokens(dir.Read("filenamelist.txt"));
  for (std::size_t f = 0; f < data.names.size(); ++f) {
    const std::string content = dir.Read(data.names[f]);
    if (f == 0) {
      // Samples are counted by line ends, so the first file's last row must end with a newline to
      // be counted.
      for (const char c : content) data.n += c == '\n';
    }
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The first token of a row is the phenotype: "1 0 2" has three tokens and so two SNPs.
    const int snps = static_cast<int>(Tokens(lines.at(0)).size()) - 1;
    data.snpsPerFile.push_back(snps);
    const std::size_t firstSnp = data.genotype.size();
    data.genotype.resize(firstSnp + snps, std::vector<int>(data.n));
    for (int r = 0; r < data.n; ++r) {
      const std::vector<std::string> row = Tokens(lines.at(r));
      if (static_cast<int>(row.size()) != snps + 1) throw std::runtime_error("bad row in test data");
      // Any nonzero phenotype is a case, group 0; zero is a control, group 1. The group number is
      // thus the reverse of the usual 0/1 phenotype.
      if (f == 0) data.group.push_back(std::stoi(row[0]) != 0 ? 0 : 1);
      for (int s = 0; s < snps; ++s) data.genotype[firstSnp + s][r] = std::stoi(row[1 + s]);
    }
  }
  for (const int g : data.group) ++data.groupSize[g];
  return data;
}

// ---- The reference statistics of the data ------------------------------------------------

long double Marginal(const DataSet& data, int s) {
  // Indexed by group, then genotype. Both values are used as subscripts unchecked, so genotypes
  // must be 0, 1 or 2.
  long double count[2][3] = {};
  for (int r = 0; r < data.n; ++r) count[data.group[r]][data.genotype[s][r]] += 1;
  return testing_support::ReferenceMarginal(count);
}

ReferenceStatistics PairStatistics(const DataSet& data, int a, int b) {
  testing_support::GenotypeTable table;
  for (int r = 0; r < data.n; ++r) ++table.o[data.group[r]][data.genotype[a][r]][data.genotype[b][r]];
  return testing_support::ReferencePairStatistics(table);
}

// The comparisons are strict: a statistic of exactly 40 or 60 does not count, and a not-a-number
// never does. One statistic over its limit is enough.
bool AboveThreshold(const ReferenceStatistics& s) { return s.partialA > 40 || s.partialB > 40 || s.full > 60; }

// ---- The files written -----------------------------------------------------------------

struct Record {
  // The whole line is kept so that a failed check can show the record it belongs to.
  std::string line;
  int index, snpA, snpB;
  std::string fields[5];  // marginal of a, marginal of b, partialA, partialB, full
};

// A "%f" field: digits, a point and six decimals, or "nan".
bool IsFixedField(const std::string& field) {
  if (field == "nan") return true;
  const std::size_t point = field.find('.');
  const std::size_t start = !field.empty() && field[0] == '-' ? 1 : 0;
  // Six decimals put the point seven bytes before the end: "0.104045" has its point at 1 and a
  // size of 8. A point with no digit before it is refused, after a minus sign too.
  if (point == std::string::npos || point == start || field.size() != point + 7) return false;
  for (std::size_t i = start; i < field.size(); ++i) {
    if (i != point && (field[i] < '0' || field[i] > '9')) return false;
  }
  return true;
}

// A "%7d" field holding a non-negative number: spaces, then digits, seven bytes in all.
bool IsIndexField(const std::string& field) {
  // A field of spaces alone gives npos here and is refused. The width must be exactly seven, so a
  // number of eight digits, which "%7d" prints in full, is refused as well.
  const std::size_t digits = field.find_first_not_of(' ');
  return field.size() == 7 && digits != std::string::npos &&
         field.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Empty fields are kept, so the result has one field more than the line has tabs. A stray tab at
// the end of a record therefore shows up as a ninth field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Malformed lines are reported and left out, so the result can be shorter than the file. The
// checks are EXPECT because GoogleTest's ASSERT macros need a function returning void.
std::vector<Record> ReadRecords(const std::string& text) {
  std::vector<Record> records;
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  for (const std::string& line : SplitLines(text)) {
    const std::vector<std::string> f = SplitTabs(line);
    bool wellFormed = f.size() == 8;
    // wellFormed is part of the loop condition, so f is not indexed when it has the wrong size,
    // and the first bad field ends the scan.
    for (std::size_t i = 0; wellFormed && i < 8; ++i) wellFormed = i < 3 ? IsIndexField(f[i]) : IsFixedField(f[i]);
    EXPECT_TRUE(wellFormed) << "record line '" << line << "'";
    if (!wellFormed) continue;
    records.push_back({line, std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2]), {f[3], f[4], f[5], f[6], f[7]}});
  }
  return records;
}

// A wrong line count is reported but the lines are still returned, so callers must assert the size
// before indexing by SNP.
std::vector<std::string> ReadMarginals(const std::string& text, std::size_t snps) {
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  const std::vector<std::string> lines = SplitLines(text);
  EXPECT_EQ(lines.size(), snps);
  for (const std::string& line : lines) EXPECT_TRUE(IsFixedField(line)) << "'" << line << "'";
  return lines;
}

using testing_support::ParseSummary;
using testing_support::Summary;

// "nan" parses to a not-a-number, which then fails any EXPECT_NEAR it is given to.
double Number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

// ---- The example data set ----------------------------------------------------------------

class ExampleResultsTest : public ::testing::Test {
 protected:
  // The program runs once for the whole suite, and the tests only read its captured output and the
  // files in the directory. The data must be copied in before they are parsed or the program is
  // started.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    testing_support::CopyExampleDataSet(dir_->path());
    data_ = new DataSet(ReadDataSet(*dir_));
    run_ = new RunResult(RunProgram(PAIRSCREEN_BIN, dir_->path()));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete data_;
    delete dir_;
  }
  static int P() { return static_cast<int>(data_->genotype.size()); }

  static ScratchDir* dir_;
  static DataSet* data_;
  static RunResult* run_;
};
ScratchDir* ExampleResultsTest::dir_ = nullptr;
DataSet* ExampleResultsTest::data_ = nullptr;
RunResult* ExampleResultsTest::run_ = nullptr;

TEST_F(ExampleResultsTest, ConsoleLog) {
  const DataSet& d = *data_;
  ASSERT_EQ(P(), 300);
  std::vector<long double> marginal(P());
  // Each marginal is needed for 299 pairs, so all are computed once beforehand.
  for (int s = 0; s < P(); ++s) marginal[s] = Marginal(d, s);
  int associations = 0;
  for (int a = 0; a < P(); ++a) {
    for (int b = a + 1; b < P(); ++b) {
      // The cheap marginal test comes first, so no table is built for a pair that fails it.
      if (marginal[a] < 30 && marginal[b] < 30 && AboveThreshold(PairStatistics(d, a, b))) ++associations;
    }
  }
  // 300 SNPs: progress lines after the 100th and the 200th.
  const ConsoleShape shape{d.names, d.n, d.snpsPerFile, d.groupSize[0], d.groupSize[1], associations};
  const std::vector<std::string> expected = SplitLines(testing_support::CompleteConsoleLog(shape));
  std::vector<std::string> progress;
  for (const std::string& line : expected) {
    if (line.rfind("have processed ", 0) == 0) progress.push_back(line);
  }
  // This checks the expected text, not the program: the literal lines pin down what the helper
  // produces for 300 SNPs before it is used to judge the run.
  ASSERT_EQ(progress, (std::vector<std::string>{"have processed 100 SNPs.", "have processed 200 SNPs."}));

  // A completed run is expected to exit with status 1, not 0.
  EXPECT_EQ(run_->exitStatus, 1);
  EXPECT_EQ(run_->err, "");
  EXPECT_EQ(SplitLines(MaskSeconds(run_->out)), expected);
  EXPECT_EQ(run_->out.back(), '\n');
  // With no associations in the data, the count in the log would prove little.
  EXPECT_GT(associations, 0);
}

TEST_F(ExampleResultsTest, MarginalsAgreeWithTheData) {
  const std::vector<std::string> lines = ReadMarginals(dir_->Read("MarginalAssociation.txt"), P());
  ASSERT_EQ(static_cast<int>(lines.size()), P());
  for (int s = 0; s < P(); ++s) {
    // Printing six decimals alone can shift a value by 5e-7; the tolerance leaves as much again
    // for differences in the arithmetic.
    EXPECT_NEAR(Number(lines[s]), static_cast<double>(Marginal(*data_, s)), 1e-6) << "SNP " << s;
  }
}

// Walks all pairs in order with a cursor into the records. Unrecorded pairs must be below the
// thresholds and recorded ones above, which together prove that the file holds exactly the right
// pairs.
TEST_F(ExampleResultsTest, RecordsAreExactlyThePairsAboveThreshold) {
  const std::vector<std::string> marginalLines = ReadMarginals(dir_->Read("MarginalAssociation.txt"), P());
  ASSERT_EQ(static_cast<int>(marginalLines.size()), P());
  const std::vector<Record> records = ReadRecords(dir_->Read("AssociationRecords.txt"));
  std::vector<long double> marginal(P());
  for (int s = 0; s < P(); ++s) marginal[s] = Marginal(*data_, s);

  std::size_t next = 0;  // records are in pair order
  for (int a = 0; a < P(); ++a) {
    for (int b = a + 1; b < P(); ++b) {
      // Written as a negation so that a not-a-number marginal also fails the gate, as it does in
      // the console test's count.
      if (!(marginal[a] < 30 && marginal[b] < 30)) continue;
      const ReferenceStatistics s = PairStatistics(*data_, a, b);
      // The cursor moves only on a match, so a misplaced record holds it up and the later pairs
      // above threshold are reported as missing.
      const bool recorded = next < records.size() && records[next].snpA == a && records[next].snpB == b;
      if (!recorded) {
        EXPECT_FALSE(AboveThreshold(s)) << "pair " << a << ", " << b << " is missing: " << s.partialA
                                        << ", " << s.partialB << ", " << s.full;
        continue;
      }
      const Record& r = records[next];
      SCOPED_TRACE(r.line);
      EXPECT_EQ(r.index, static_cast<int>(next));
      // Marginals are compared as text: both files must print the same digits for a SNP.
      EXPECT_EQ(r.fields[0], marginalLines[a]);
      EXPECT_EQ(r.fields[1], marginalLines[b]);
      EXPECT_NEAR(Number(r.fields[2]), static_cast<double>(s.partialA), 1e-6);
      EXPECT_NEAR(Number(r.fields[3]), static_cast<double>(s.partialB), 1e-6);
      EXPECT_NEAR(Number(r.fields[4]), static_cast<double>(s.full), 1e-6);
      EXPECT_TRUE(AboveThreshold(s));
      ++next;
    }
  }
  // A duplicated record is caught here too, since its pair has already been passed and the cursor
  // cannot get beyond it.
  EXPECT_EQ(next, records.size()) << "records of pairs out of order or not passing the marginal gate";
  EXPECT_FALSE(records.empty());
}

TEST_F(ExampleResultsTest, RunSummaryFile) {
  const std::string text = dir_->Read("cputime.txt");
  const std::optional<Summary> summary = ParseSummary(text);
  ASSERT_TRUE(summary) << "'" << text << "'";
  EXPECT_EQ(summary->n, data_->n);
  EXPECT_EQ(summary->p, P());
  const std::vector<std::string> lines = SplitLines(run_->out);
  ASSERT_FALSE(lines.empty());
  // The time cannot be predicted, so the console and the file are only required to agree on it.
  EXPECT_EQ(lines.back(), "cputime: " + std::to_string(summary->seconds));
}

// ---- A hand-made data set ------------------------------------------------------------------

// 80 cases and 80 controls. SNPs 0 and 1 interact (cases mostly share the genotype,
// controls mostly differ), each alone carrying almost nothing; SNP 2 separates the groups
// completely (marginal 320 ln 2), so no pair with it passes the marginal gate although its
// full statistic would be far above threshold. The expected values were computed by hand
// (a separate calculation of 2 * sum O ln(O/E)) and checked here as well.
TEST(HandMadeResultsTest, OneInteractingPair) {
  // Rows are genotypes of SNP 0, columns those of SNP 1. The diagonals hold 59 of 80 cases but 11
  // of 80 controls, while the row sums, 27, 35, 18 against 28, 33, 19, hardly differ.
  const int cases[3][3] = {{20, 5, 2}, {4, 25, 6}, {1, 3, 14}};
  const int controls[3][3] = {{4, 18, 6}, {16, 5, 12}, {7, 10, 2}};
  std::vector<std::string> caseRows, controlRows;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The tab marks where the row is cut later: "1\t2 0" gives "1" to the first file and "2 0"
      // to the second.
      for (int c = 0; c < cases[i][j]; ++c) caseRows.push_back(std::to_string(i) + "\t" + std::to_string(j) + " 0");
      for (int c = 0; c < controls[i][j]; ++c) controlRows.push_back(std::to_string(i) + "\t" + std::to_string(j) + " 2");
    }
  }
  ASSERT_EQ(caseRows.size(), 80u);
  ASSERT_EQ(controlRows.size(), 80u);
  // Rows alternate case, control; SNP 0 in the first file, SNPs 1 and 2 in the second.
  std::string first, second;
  for (std::size_t r = 0; r < 80; ++r) {
    // Controls are taken from the end of their list. Both files get the same sample in the same
    // row, which the matching by row number relies on.
    for (const auto& [phenotype, row] : {std::pair{"1", caseRows[r]}, std::pair{"0", controlRows[79 - r]}}) {
      first += std::string(phenotype) + " " + row.substr(0, 1) + "\n";
      second += std::string(phenotype) + " " + row.substr(2) + "\n";
    }
  }
  ScratchDir dir;
  dir.Write("filenamelist.txt", "snpa.txt snpbc.txt\n");
  dir.Write("snpa.txt", first);
  dir.Write("snpbc.txt", second);
  const RunResult run = RunProgram(PAIRSCREEN_BIN, dir.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\ntotal sample: 160 (ncase = 80; nctrl = 80).\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nAssociationCount = 1 \n"), std::string::npos) << run.out;

  EXPECT_EQ(dir.Read("MarginalAssociation.txt"), "0.104045\n0.172216\n221.807098\n");
  // The values fit together: full less the marginal of SNP 1 is partialA, 65.003271 - 0.172216 =
  // 64.831055, and less that of SNP 0 it is partialB, 64.899226.
  EXPECT_EQ(dir.Read("AssociationRecords.txt"),
            "      0\t      0\t      1\t0.104045\t0.172216\t64.831055\t64.899226\t65.003271\n");

  // The same literals now test the reference functions, on which the example data set's tests
  // depend.
  const DataSet data = ReadDataSet(dir);
  const ReferenceStatistics s = PairStatistics(data, 0, 1);
  EXPECT_NEAR(static_cast<double>(s.partialA), 64.831055, 1e-6);
  EXPECT_NEAR(static_cast<double>(s.partialB), 64.899226, 1e-6);
  EXPECT_NEAR(static_cast<double>(s.full), 65.003271, 1e-6);
  // Each group fills one genotype of its own, 80 observed where 40 are expected, so the marginal
  // is 2 * (80 ln 2 + 80 ln 2).
  EXPECT_NEAR(static_cast<double>(Marginal(data, 2)), 320 * std::log(2.0), 1e-9);
  // Shows that the marginal gate alone keeps this pair out of the records.
  EXPECT_GT(static_cast<double>(PairStatistics(data, 0, 2).full), 60.0);
}

}  // namespace
