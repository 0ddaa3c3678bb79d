// The named tables of pairscreen-mt --out (PREFIX.pairs.tsv, PREFIX.snps.tsv,
// PREFIX.top.tsv), the rules that choose the recorded pairs, and the command lines it
// refuses. Expected values come from the data files themselves: statistics recomputed
// in long double (reference_statistics.h), degrees of freedom counted here from each
// pair's table, p-values from closed forms of the chi-square tail or pasted from R.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "generated_data.h"
#include "reference_statistics.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Column;
using testing_support::DirectorySnapshot;
using testing_support::GenotypeTable;
using testing_support::MaskSeconds;
using testing_support::MaskSummarySeconds;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::Tokens;

// ---- Reading what the program wrote -----------------------------------------------------

// A tab-separated table: the header's column names (the '#' dropped) and the rows.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  std::size_t Index(const std::string& name) const {
    const auto it = std::find(columns.begin(), columns.end(), name);
    if (it == columns.end()) throw std::runtime_error("no column " + name);
    return static_cast<std::size_t>(it - columns.begin());
  }
  const std::string& At(std::size_t row, const std::string& name) const { return rows.at(row).at(Index(name)); }
};

std::vector<std::string> SplitTabs(const std::string& line) { return testing_support::SplitAt(line, '\t'); }

Table ReadTable(const fs::path& path) {
  const std::string text = ReadFile(path);
  if (text.empty() || text.back() != '\n') throw std::runtime_error(path.string() + " does not end in a line feed");
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty() || lines[0].empty() || lines[0][0] != '#') throw std::runtime_error(path.string() + ": no header");
  Table table;
  table.columns = SplitTabs(lines[0].substr(1));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    table.rows.push_back(SplitTabs(lines[i]));
    if (table.rows.back().size() != table.columns.size()) {
      throw std::runtime_error(path.string() + ": row " + std::to_string(i) + " has the wrong number of fields");
    }
  }
  return table;
}

const std::vector<std::string> kPairColumns = {
    "CHR_A", "ID_A",         "POS_A",        "A1_A",       "A2_A",        "CHR_B",       "ID_B",
    "POS_B", "A1_B",         "A2_B",         "IDX_A",
    "IDX_B", "N_CASE",       "N_CTRL",       "MARGINAL_A", "MARGINAL_B",  "PARTIAL_A",   "PARTIAL_B",
    "FULL",  "DF_PARTIAL_A", "DF_PARTIAL_B", "DF_FULL",    "P_PARTIAL_A", "P_PARTIAL_B", "P_FULL"};
const std::vector<std::string> kSnpColumns = {"CHR",       "ID",        "POS", "A1",     "A2",       "IDX",
                                              "N_CASE",    "N_CTRL",    "FREQ_CASE", "FREQ_CTRL", "MAF", "F_MISS",
                                              "MARGINAL", "DF",        "P",         "SCREENED"};

// The (snpA, snpB) pairs of a pair table, in row order.
std::vector<std::pair<int, int>> PairsOf(const Table& table) {
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    pairs.emplace_back(std::stoi(table.At(r, "IDX_A")), std::stoi(table.At(r, "IDX_B")));
  }
  return pairs;
}

// AssociationRecords.txt as (snpA, snpB) and the five statistics' digits.
struct Record {
  int snpA, snpB;
  std::vector<std::string> statistics;  // marginalA, marginalB, partialA, partialB, full
};
std::vector<Record> ReadRecords(const fs::path& path) {
  std::vector<Record> records;
  for (const std::string& line : SplitLines(ReadFile(path))) {
    const std::vector<std::string> t = Tokens(line);
    if (t.size() != 8) throw std::runtime_error("record line with " + std::to_string(t.size()) + " tokens");
    records.push_back({std::stoi(t[1]), std::stoi(t[2]), {t.begin() + 3, t.end()}});
  }
  return records;
}
std::vector<std::pair<int, int>> PairsOf(const std::vector<Record>& records) {
  std::vector<std::pair<int, int>> pairs;
  for (const Record& r : records) pairs.emplace_back(r.snpA, r.snpB);
  return pairs;
}

// ---- The data set, read independently of the program --------------------------------------

struct DataSet {
  int n = 0;
  std::vector<int> group;                  // per sample: 0 case, 1 control
  std::vector<std::vector<int>> genotype;  // [snp][sample]
};

DataSet ReadDataSet(const fs::path& dir) {
  DataSet data;
  const std::vector<std::string> names = Tokens(ReadFile(dir / "filenamelist.txt"));
  for (std::size_t f = 0; f < names.size(); ++f) {
    const std::vector<std::string> lines = SplitLines(ReadFile(dir / names[f]));
    if (f == 0) data.n = static_cast<int>(lines.size());
    const int snps = static_cast<int>(Tokens(lines.at(0)).size()) - 1;
    const std::size_t first = data.genotype.size();
    data.genotype.resize(first + snps, std::vector<int>(data.n));
    for (int r = 0; r < data.n; ++r) {
      const std::vector<std::string> row = Tokens(lines.at(r));
      if (f == 0) data.group.push_back(std::stoi(row.at(0)) != 0 ? 0 : 1);
      for (int s = 0; s < snps; ++s) data.genotype[first + s][r] = std::stoi(row.at(1 + s));
    }
  }
  return data;
}

long double Marginal(const DataSet& data, int s) {
  long double count[2][3] = {};
  for (int r = 0; r < data.n; ++r) count[data.group[r]][data.genotype[s][r]] += 1;
  return testing_support::ReferenceMarginal(count);
}

GenotypeTable PairTable(const DataSet& data, int a, int b) {
  GenotypeTable table;
  for (int r = 0; r < data.n; ++r) ++table.o[data.group[r]][data.genotype[a][r]][data.genotype[b][r]];
  return table;
}

// ---- Degrees of freedom and p-values, counted and computed here ---------------------------

// A two-way table given as cell(row, column) over rows x columns: (r-1)(c-1) over the
// non-empty rows and columns.
template <typename Cell>
int DegreesOf(int rows, int columns, Cell cell) {
  int usedRows = 0, usedColumns = 0;
  for (int r = 0; r < rows; ++r) {
    std::int64_t sum = 0;
    for (int c = 0; c < columns; ++c) sum += cell(r, c);
    usedRows += sum > 0;
  }
  for (int c = 0; c < columns; ++c) {
    std::int64_t sum = 0;
    for (int r = 0; r < rows; ++r) sum += cell(r, c);
    usedColumns += sum > 0;
  }
  return std::max(usedRows - 1, 0) * std::max(usedColumns - 1, 0);
}

int FullDegrees(const GenotypeTable& t) {
  return DegreesOf(2, 9, [&](int k, int cell) { return t.o[k][cell / 3][cell % 3]; });
}
// Group by the first SNP within each genotype of the second.
int PartialADegrees(const GenotypeTable& t) {
  int df = 0;
  for (int j = 0; j < 3; ++j) df += DegreesOf(2, 3, [&](int k, int i) { return t.o[k][i][j]; });
  return df;
}
int PartialBDegrees(const GenotypeTable& t) {
  int df = 0;
  for (int i = 0; i < 3; ++i) df += DegreesOf(2, 3, [&](int k, int j) { return t.o[k][i][j]; });
  return df;
}

// ln P(X > x) for X chi-square with df degrees of freedom, from the closed forms of the
// tail: for df = 2m, e^(-x/2) sum_{k<m} (x/2)^k / k!; for df = 2m+1,
// erfc(sqrt(x/2)) + e^(-x/2) sum_{k=1..m} (x/2)^(k-1/2) / Gamma(k+1/2).
long double LogTail(long double x, int df) {
  if (df <= 0 || x <= 0) return 0.0L;
  const long double h = x / 2;
  long double sum = 0;  // the tail times e^(x/2)
  if (df % 2 == 0) {
    for (int k = 0; k < df / 2; ++k) sum += std::exp(k * std::log(h) - std::lgamma(k + 1.0L));
  } else {
    sum = std::erfc(std::sqrt(h)) * std::exp(h);
    for (int k = 1; k <= df / 2; ++k) sum += std::exp((k - 0.5L) * std::log(h) - std::lgamma(k + 0.5L));
  }
  return -h + std::log(sum);
}

// log10 of a printed p-value: %.4g digits, or the mantissa and exponent of a p-value
// below the double range; long double reads both.
long double Log10Of(const std::string& text) {
  char* end = nullptr;
  const long double p = std::strtold(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(p > 0)) throw std::runtime_error("p-value '" + text + "'");
  return std::log10(p);
}

// A p-value printed with four significant digits lies within half a unit of the fourth
// digit of the true value: relative 5e-4, a little over 2.2e-4 in log10.
void ExpectPValue(const std::string& text, long double logP, const std::string& where) {
  const long double log10P = logP / std::log(10.0L);
  EXPECT_NEAR(static_cast<double>(Log10Of(text)), static_cast<double>(log10P), 2.3e-4) << where << ": " << text;
}

// ---- Data sets -----------------------------------------------------------------------------

void CopyDataSet(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

// SNPs each just below the marginal gate (statistic 24 to 29.5), so that many of their
// pairs have a full statistic above 60 under the default rule: thousands of records.
void WriteNearGateDataSet(const fs::path& dir) {
  testing_support::Rng rng(20261218);
  const std::vector<int> phenotypes = testing_support::ShuffledPhenotypes(500, 500, rng);
  std::vector<Column> columns;
  while (columns.size() < 120) {
    const double q = rng.Uniform(0.2, 0.5), shift = rng.Uniform(0.05, 0.1);
    Column column = testing_support::HweColumn(phenotypes, q + shift, q - shift, rng);
    const double marginal = testing_support::MarginalOf(column, phenotypes);
    if (marginal >= 24 && marginal < 29.5) columns.push_back(std::move(column));
  }
  testing_support::WriteTable(dir, phenotypes, columns, testing_support::Layout{{70, 50}});
}

// Writes the data set of this name into dir.
void PrepareDataSet(const std::string& name, const fs::path& dir) {
  if (name == "example") {
    testing_support::CopyExampleDataSet(dir);
  } else if (name == "planted") {
    testing_support::MakeDataSet(
        dir, {"--samples", "2000", "--snps", "400", "--files", "3", "--planted", "3", "--seed", "11"});
  } else if (name == "neargate") {
    WriteNearGateDataSet(dir);
  } else {
    throw std::runtime_error("no data set " + name);
  }
}

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

RunResult RunMt(const fs::path& dir, const std::vector<std::string>& arguments) {
  return RunProgram(PAIRSCREEN_MT_BIN, dir, arguments);
}

// ---- The statistics of pairs.tsv are those of AssociationRecords.txt ------------------------

class TablesMatchResultFiles : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(TablesMatchResultFiles, SameDigitsAndUnchangedResultFiles) {
  const auto& [dataSet, threads] = GetParam();
  ScratchDir source, reference, plain, tables;
  PrepareDataSet(dataSet, source.path());
  for (const ScratchDir* dir : {&reference, &plain, &tables}) CopyDataSet(source.path(), dir->path());

  const RunResult literal = RunProgram(PAIRSCREEN_BIN, reference.path());
  const RunResult withoutOut = RunMt(plain.path(), {"--threads", threads});
  const RunResult withOut = RunMt(tables.path(), {"--threads", threads, "--out", "t", "--top", "5"});
  ASSERT_EQ(withoutOut.exitStatus, 0) << withoutOut.err;
  ASSERT_EQ(withOut.exitStatus, 0) << withOut.err;
  EXPECT_EQ(MaskSeconds(withOut.out), MaskSeconds(literal.out));
  EXPECT_EQ(MaskSeconds(withOut.out), MaskSeconds(withoutOut.out));
  for (const char* file : testing_support::kResultFiles) {
    std::string expected = reference.Read(file), fromPlain = plain.Read(file), fromTables = tables.Read(file);
    if (std::string(file) == testing_support::kSummaryFile) {
      expected = MaskSummarySeconds(expected);
      fromPlain = MaskSummarySeconds(fromPlain);
      fromTables = MaskSummarySeconds(fromTables);
    }
    EXPECT_EQ(fromPlain, expected) << file;
    EXPECT_EQ(fromTables, expected) << file;
  }

  const std::vector<Record> records = ReadRecords(tables / testing_support::kRecordsFile);
  const Table pairs = ReadTable(tables / "t.pairs.tsv");
  EXPECT_EQ(pairs.columns, kPairColumns);
  ASSERT_EQ(pairs.rows.size(), records.size());
  if (dataSet == "neargate") {
    EXPECT_GT(records.size(), 1000u);
  }
  const char* statisticColumns[] = {"MARGINAL_A", "MARGINAL_B", "PARTIAL_A", "PARTIAL_B", "FULL"};
  for (std::size_t r = 0; r < records.size(); ++r) {
    ASSERT_EQ(pairs.At(r, "IDX_A"), std::to_string(records[r].snpA)) << "row " << r;
    ASSERT_EQ(pairs.At(r, "IDX_B"), std::to_string(records[r].snpB)) << "row " << r;
    for (int s = 0; s < 5; ++s) ASSERT_EQ(pairs.At(r, statisticColumns[s]), records[r].statistics[s]) << "row " << r;
  }
  // The SNP table's marginals are MarginalAssociation.txt's, line by line.
  const Table snps = ReadTable(tables / "t.snps.tsv");
  const std::vector<std::string> marginals = SplitLines(tables.Read(testing_support::kMarginalFile));
  ASSERT_EQ(snps.rows.size(), marginals.size());
  for (std::size_t s = 0; s < marginals.size(); ++s) ASSERT_EQ(snps.At(s, "MARGINAL"), marginals[s]) << "SNP " << s;
}

INSTANTIATE_TEST_SUITE_P(DataSets, TablesMatchResultFiles,
                         ::testing::Combine(::testing::Values("example", "planted", "neargate"),
                                            ::testing::Values("1", "16")),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_threads" + std::get<1>(info.param);
                         });

// ---- Degrees of freedom and p-values of hand-made tables -----------------------------------

// Samples listed as (phenotype, genotypes of each SNP), written as one data file.
struct Sample {
  int phenotype;
  std::vector<int> genotypes;
};
void WriteSamples(const fs::path& dir, const std::vector<Sample>& samples) {
  std::vector<int> phenotypes;
  std::vector<Column> columns(samples.at(0).genotypes.size());
  for (const Sample& sample : samples) {
    phenotypes.push_back(sample.phenotype);
    for (std::size_t s = 0; s < columns.size(); ++s)
      columns[s].push_back(static_cast<std::uint8_t>(sample.genotypes.at(s)));
  }
  testing_support::WriteTable(dir, phenotypes, columns, testing_support::Layout{{static_cast<int>(columns.size())}});
}

// 4000 samples: SNPs 0 and 1 a perfectly interacting pair (a sample is a case exactly when
// both SNPs are heterozygous or both homozygous; each SNP alone says nothing: marginals
// 0), and SNP 2 that is 2 in every case and 0 in every control (marginal far above the
// gate, so none of its pairs is tested).
std::vector<Sample> PerfectPairSamples() {
  std::vector<Sample> samples;
  const int perGenotype[3] = {1, 2, 1};  // genotype shares 1/4, 1/2, 1/4 of each SNP
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool isCase = (i == 1) == (j == 1);
      for (int c = 0; c < 250 * perGenotype[i] * perGenotype[j]; ++c)
        samples.push_back({isCase, {i, j, isCase ? 2 : 0}});
    }
  }
  return samples;
}

// Ten samples, five cases then five controls. C: all genotypes in both groups; D: no
// genotype 2; M: all 1; E: genotype 2 in cases only (its stratum 2 holds one group);
// Z: all 0.
std::vector<Sample> EdgeCaseSamples() {
  // clang-format off
  //        C  D  M  E  Z
  return {{1, {0, 0, 1, 2, 0}},
          {1, {0, 0, 1, 2, 0}},
          {1, {1, 0, 1, 0, 0}},
          {1, {1, 1, 1, 1, 0}},
          {1, {2, 1, 1, 0, 0}},
          {0, {0, 0, 1, 0, 0}},
          {0, {1, 1, 1, 1, 0}},
          {0, {1, 1, 1, 0, 0}},
          {0, {2, 1, 1, 1, 0}},
          {0, {2, 1, 1, 1, 0}}};
  // clang-format on
}

// Four cases and no control: every statistic is not a number, no frequency of the
// controls can be computed, and no SNP passes the gate.
std::vector<Sample> NoControlSamples() { return {{1, {0, 1}}, {1, {1, 1}}, {1, {2, 1}}, {1, {1, 1}}}; }

struct ExpectedPair {
  int a, b;
  int dfPartialA, dfPartialB, dfFull;  // counted by hand from the samples
  const char* pPartialA;               // from R: pchisq(x, df, lower.tail = FALSE)
  const char* pPartialB;
  const char* pFull;
};

struct ExpectedSnp {
  int idx;
  const char* nCase;
  const char* nControl;
  const char* freqCase;
  const char* freqControl;
  const char* df;
  const char* p;
  const char* screened;
};

struct HandMadeCase {
  std::string name;
  std::vector<Sample> (*samples)();
  std::vector<std::string> options;
  std::vector<ExpectedPair> pairs;  // every pair of pairs.tsv, in pair order
  std::vector<ExpectedSnp> snps;    // every SNP
};

void PrintTo(const HandMadeCase& c, std::ostream* out) { *out << c.name; }

class HandMadeTables : public ::testing::TestWithParam<HandMadeCase> {};

TEST_P(HandMadeTables, DegreesOfFreedomAndPValues) {
  const HandMadeCase& c = GetParam();
  ScratchDir dir;
  WriteSamples(dir.path(), c.samples());
  const RunResult run = RunMt(dir.path(), With({"--threads", "3", "--out", "t"}, c.options));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const DataSet data = ReadDataSet(dir.path());

  const Table pairs = ReadTable(dir / "t.pairs.tsv");
  EXPECT_EQ(pairs.columns, kPairColumns);
  ASSERT_EQ(pairs.rows.size(), c.pairs.size());
  for (std::size_t r = 0; r < c.pairs.size(); ++r) {
    const ExpectedPair& e = c.pairs[r];
    const std::string where = "pair " + std::to_string(e.a) + "," + std::to_string(e.b);
    ASSERT_EQ(pairs.At(r, "IDX_A"), std::to_string(e.a)) << where;
    ASSERT_EQ(pairs.At(r, "IDX_B"), std::to_string(e.b)) << where;
    EXPECT_EQ(pairs.At(r, "ID_A"), "snp" + std::to_string(e.a)) << where;
    EXPECT_EQ(pairs.At(r, "CHR_A") + pairs.At(r, "POS_A") + pairs.At(r, "CHR_B") + pairs.At(r, "POS_B"), "....");
    const GenotypeTable table = PairTable(data, e.a, e.b);
    // The hand counts agree with the counting here, and both with the program.
    EXPECT_EQ(e.dfPartialA, PartialADegrees(table)) << where;
    EXPECT_EQ(e.dfPartialB, PartialBDegrees(table)) << where;
    EXPECT_EQ(e.dfFull, FullDegrees(table)) << where;
    EXPECT_EQ(pairs.At(r, "DF_PARTIAL_A"), std::to_string(e.dfPartialA)) << where;
    EXPECT_EQ(pairs.At(r, "DF_PARTIAL_B"), std::to_string(e.dfPartialB)) << where;
    EXPECT_EQ(pairs.At(r, "DF_FULL"), std::to_string(e.dfFull)) << where;
    EXPECT_EQ(pairs.At(r, "P_PARTIAL_A"), e.pPartialA) << where;
    EXPECT_EQ(pairs.At(r, "P_PARTIAL_B"), e.pPartialB) << where;
    EXPECT_EQ(pairs.At(r, "P_FULL"), e.pFull) << where;
    // The statistics the R values were computed from, and the closed-form tails of them.
    const testing_support::ReferenceStatistics reference = testing_support::ReferencePairStatistics(table);
    const std::pair<const char*, long double> statistics[] = {
        {"PARTIAL_A", reference.partialA}, {"PARTIAL_B", reference.partialB}, {"FULL", reference.full}};
    const int df[] = {e.dfPartialA, e.dfPartialB, e.dfFull};
    const char* pColumns[] = {"P_PARTIAL_A", "P_PARTIAL_B", "P_FULL"};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::stod(pairs.At(r, statistics[k].first)), static_cast<double>(statistics[k].second), 1e-6)
          << where << " " << statistics[k].first;
      ExpectPValue(pairs.At(r, pColumns[k]), LogTail(statistics[k].second, df[k]), where + " " + pColumns[k]);
    }
  }

  const Table snps = ReadTable(dir / "t.snps.tsv");
  EXPECT_EQ(snps.columns, kSnpColumns);
  ASSERT_EQ(snps.rows.size(), c.snps.size());
  for (std::size_t s = 0; s < c.snps.size(); ++s) {
    const ExpectedSnp& e = c.snps[s];
    const std::string where = "SNP " + std::to_string(e.idx);
    EXPECT_EQ(snps.At(s, "IDX"), std::to_string(e.idx)) << where;
    EXPECT_EQ(snps.At(s, "ID"), "snp" + std::to_string(e.idx)) << where;
    EXPECT_EQ(snps.At(s, "N_CASE"), e.nCase) << where;
    EXPECT_EQ(snps.At(s, "N_CTRL"), e.nControl) << where;
    EXPECT_EQ(snps.At(s, "FREQ_CASE"), e.freqCase) << where;
    EXPECT_EQ(snps.At(s, "FREQ_CTRL"), e.freqControl) << where;
    EXPECT_EQ(snps.At(s, "DF"), e.df) << where;
    EXPECT_EQ(snps.At(s, "P"), e.p) << where;
    EXPECT_EQ(snps.At(s, "SCREENED"), e.screened) << where;
  }
}

// Every pair recorded, whatever its statistics.
const std::vector<std::string> kRecordEveryPair = {"--partial-threshold", "-1", "--full-threshold", "-1"};

INSTANTIATE_TEST_SUITE_P(Tables, HandMadeTables,
                         ::testing::Values(
                             // Every statistic of the pair, and SNP 2's marginal, is 2 n ln 2 (each marginal of
                             // the pair is 0): Rscript -e 'x <- 8000*log(2); for (df in c(6, 8, 1)) { l <-
                             //   pchisq(x, df, lower.tail=FALSE, log.p=TRUE)/log(10); e <- floor(l);
                             //   cat(sprintf("%.4fe%d", 10^(l-e), e), "\n") }'
                             // prints 2.9179e-1198, 2.6977e-1195, 8.1268e-1207.
                             HandMadeCase{"PerfectPair",
                                          PerfectPairSamples,
                                          kRecordEveryPair,
                                          {{0, 1, 6, 6, 8, "2.918e-1198", "2.918e-1198", "2.698e-1195"}},
                                          {{0, "2000", "2000", "0.500000", "0.500000", "2", "1", "1"},
                                           {1, "2000", "2000", "0.500000", "0.500000", "2", "1", "1"},
                                           {2, "2000", "2000", "1.000000", "0.000000", "1", "8.127e-1207", "0"}}},
                             // p-values from R, statistics and degrees of freedom computed there from the data
                             // file: G <- function(t) { e <- outer(rowSums(t), colSums(t)) / sum(t);
                             // 2 * sum(ifelse(t > 0, t * log(t / e), 0)) } over table(group, genotype) per
                             // stratum, then formatC(pchisq(x, df, lower.tail=FALSE), digits=4, format="g").
                             // Pair (1,3): D's two genotypes are spread alike over cases and controls within
                             // E = 0, so partialA is 0 at 1 degree of freedom, p 1.
                             HandMadeCase{"EdgeCases",
                                          EdgeCaseSamples,
                                          With(kRecordEveryPair, {"--marginal-gate", "1e9"}),
                                          {{0, 1, 2, 1, 3, "0.7119", "0.1889", "0.4926"},
                                           {0, 2, 2, 0, 2, "0.7119", "1", "0.7119"},
                                           {0, 3, 3, 3, 5, "0.2124", "0.05411", "0.1396"},
                                           {0, 4, 2, 0, 2, "0.7119", "1", "0.7119"},
                                           {1, 2, 1, 0, 1, "0.1889", "1", "0.1889"},
                                           {1, 3, 1, 2, 3, "1", "0.3512", "0.2817"},
                                           {1, 4, 1, 0, 1, "0.1889", "1", "0.1889"},
                                           {2, 3, 0, 2, 2, "1", "0.1481", "0.1481"},
                                           {2, 4, 0, 0, 0, "1", "1", "1"},
                                           {3, 4, 2, 0, 2, "0.1481", "1", "0.1481"}},
                                          {{0, "5", "5", "0.400000", "0.600000", "2", "0.7119", "1"},
                                           {1, "5", "5", "0.200000", "0.400000", "1", "0.1889", "1"},
                                           {2, "5", "5", "0.500000", "0.500000", "0", "1", "1"},
                                           {3, "5", "5", "0.500000", "0.300000", "2", "0.1481", "1"},
                                           {4, "5", "5", "0.000000", "0.000000", "0", "1", "1"}}},
                             HandMadeCase{"NoControls",
                                          NoControlSamples,
                                          kRecordEveryPair,
                                          {},
                                          {{0, "4", "0", "0.500000", "NA", "0", "nan", "0"},
                                           {1, "4", "0", "0.500000", "NA", "0", "nan", "0"}}}),
                         [](const auto& info) { return info.param.name; });

// ---- --top against a ranking of every tested pair -----------------------------------------

struct RankedPair {
  long double logP;
  int a, b, df;
  long double logPPartialA, logPPartialB;
};

// Every pair whose SNPs both pass the default gate, by full-test p-value, then pair order.
std::vector<RankedPair> RankTestedPairs(const DataSet& data) {
  std::vector<int> gated;
  for (int s = 0; s < static_cast<int>(data.genotype.size()); ++s) {
    if (Marginal(data, s) < 30) gated.push_back(s);
  }
  std::vector<RankedPair> ranked;
  for (std::size_t i = 0; i < gated.size(); ++i) {
    for (std::size_t j = i + 1; j < gated.size(); ++j) {
      const GenotypeTable table = PairTable(data, gated[i], gated[j]);
      const int df = FullDegrees(table);
      const testing_support::ReferenceStatistics r = testing_support::ReferencePairStatistics(table);
      ranked.push_back({LogTail(r.full, df), gated[i], gated[j], df, LogTail(r.partialA, PartialADegrees(table)),
                        LogTail(r.partialB, PartialBDegrees(table))});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const RankedPair& x, const RankedPair& y) {
    return std::tie(x.logP, x.a, x.b) < std::tie(y.logP, y.a, y.b);
  });
  return ranked;
}

// The value of a "key: value" line of the run log.
std::string LogValue(const std::string& log, const std::string& key) {
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  }
  return "<no line " + key + ">";
}

class TopPairsTable : public ::testing::TestWithParam<const char*> {};

TEST_P(TopPairsTable, HoldsTheBestPairsInOrder) {
  ScratchDir source;
  testing_support::MakeDataSet(source.path(), {"--samples", "300", "--snps", "60", "--planted", "1", "--seed", "3"});
  const DataSet data = ReadDataSet(source.path());
  const std::vector<RankedPair> ranked = RankTestedPairs(data);
  ASSERT_GT(ranked.size(), 1000u);
  for (const std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{5000}}) {
    ScratchDir dir;
    CopyDataSet(source.path(), dir.path());
    const RunResult run = RunMt(dir.path(), {"--threads", GetParam(), "--out", "t", "--top", std::to_string(n)});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(LogValue(dir.Read("t.log"), "pairs tested"), std::to_string(ranked.size()));
    const Table top = ReadTable(dir / "t.top.tsv");
    EXPECT_EQ(top.columns, kPairColumns);
    ASSERT_EQ(top.rows.size(), std::min(n, ranked.size())) << "--top " << n;
    for (std::size_t r = 0; r < top.rows.size(); ++r) {
      const std::string where = "--top " + std::to_string(n) + " row " + std::to_string(r);
      ASSERT_EQ(top.At(r, "IDX_A") + "," + top.At(r, "IDX_B"),
                std::to_string(ranked[r].a) + "," + std::to_string(ranked[r].b))
          << where;
      EXPECT_EQ(top.At(r, "DF_FULL"), std::to_string(ranked[r].df)) << where;
      ExpectPValue(top.At(r, "P_FULL"), ranked[r].logP, where);
      ExpectPValue(top.At(r, "P_PARTIAL_A"), ranked[r].logPPartialA, where + " P_PARTIAL_A");
      ExpectPValue(top.At(r, "P_PARTIAL_B"), ranked[r].logPPartialB, where + " P_PARTIAL_B");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, TopPairsTable, ::testing::Values("1", "16"));

// ---- Table mode: the rule options ----------------------------------------------------------

class TableMode : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

// The console lines that name the rule in force.
std::vector<std::string> ThresholdLines(const std::string& console) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(console)) {
    if (line.find("threshold") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

void ExpectNoResultFiles(const ScratchDir& dir) {
  for (const char* file : testing_support::kResultFiles) EXPECT_FALSE(dir.Exists(file)) << file;
}

TEST_P(TableMode, ExplicitDefaultsRecordTheDefaultPairs) {
  const std::string dataSet = std::get<0>(GetParam());
  ScratchDir source, plain, explicitRule;
  PrepareDataSet(dataSet, source.path());
  CopyDataSet(source.path(), plain.path());
  CopyDataSet(source.path(), explicitRule.path());
  const RunResult byDefault = RunMt(plain.path(), {});
  const RunResult run = RunMt(explicitRule.path(), {"--out", "t", "--partial-threshold", "40", "--full-threshold", "60",
                                                    "--marginal-gate", "30"});
  ASSERT_EQ(byDefault.exitStatus, 0) << byDefault.err;
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectNoResultFiles(explicitRule);
  EXPECT_EQ(MaskSeconds(run.out), MaskSeconds(byDefault.out));
  EXPECT_EQ(ThresholdLines(run.out), (std::vector<std::string>{"The chisquare threshold of partial association:  40.0",
                                                               "The chisquare threshold of full association:  60.0"}));
  const std::vector<Record> records = ReadRecords(plain / testing_support::kRecordsFile);
  const Table pairs = ReadTable(explicitRule / "t.pairs.tsv");
  ASSERT_EQ(PairsOf(pairs), PairsOf(records));
  for (std::size_t r = 0; r < records.size(); ++r) EXPECT_EQ(pairs.At(r, "FULL"), records[r].statistics[4]);
}

TEST_P(TableMode, PValueThresholdRecordsThePairsAtOrBelowIt) {
  const auto& [dataSet, threshold] = GetParam();
  ScratchDir dir;
  PrepareDataSet(dataSet, dir.path());
  const DataSet data = ReadDataSet(dir.path());
  const long double logThreshold = std::log(std::stold(threshold));
  std::vector<std::pair<int, int>> expected;
  std::vector<int> gated;
  for (int s = 0; s < static_cast<int>(data.genotype.size()); ++s) {
    if (Marginal(data, s) < 30) gated.push_back(s);
  }
  for (std::size_t i = 0; i < gated.size(); ++i) {
    for (std::size_t j = i + 1; j < gated.size(); ++j) {
      const GenotypeTable table = PairTable(data, gated[i], gated[j]);
      const testing_support::ReferenceStatistics s = testing_support::ReferencePairStatistics(table);
      const long double logP =
          std::min({LogTail(s.partialA, PartialADegrees(table)), LogTail(s.partialB, PartialBDegrees(table)),
                    LogTail(s.full, FullDegrees(table))});
      // Rounding cannot decide a pair that lies well away from the threshold.
      ASSERT_GT(std::fabs(logP - logThreshold), 1e-6L)
          << "pair " << gated[i] << "," << gated[j] << ": choose another P";
      if (logP <= logThreshold) expected.emplace_back(gated[i], gated[j]);
    }
  }
  ASSERT_GT(expected.size(), 5u) << "the threshold should record some pairs";

  const RunResult run = RunMt(dir.path(), {"--out", "t", "--p-threshold", threshold});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectNoResultFiles(dir);
  EXPECT_EQ(ThresholdLines(run.out), std::vector<std::string>{"The p-value threshold: " + threshold});
  EXPECT_NE(run.out.find("AssociationCount = " + std::to_string(expected.size()) + " \n"), std::string::npos)
      << run.out;
  EXPECT_EQ(PairsOf(ReadTable(dir / "t.pairs.tsv")), expected);
  EXPECT_EQ(LogValue(dir.Read("t.log"), "p-value threshold"), threshold);
}

INSTANTIATE_TEST_SUITE_P(DataSets, TableMode,
                         ::testing::Values(std::make_tuple("example", "0.0001"), std::make_tuple("neargate", "1e-09")),
                         [](const auto& info) { return std::get<0>(info.param); });

// ---- Command lines refused -----------------------------------------------------------------

struct BadCommandLine {
  std::string name;
  std::vector<std::string> arguments;
};
void PrintTo(const BadCommandLine& c, std::ostream* out) { *out << c.name; }

class BadCommandLines : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLines, OneLineExitTwoNothingWritten) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  const auto before = DirectorySnapshot(dir.path());
  const RunResult run = RunMt(dir.path(), GetParam().arguments);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("pairscreen-mt: ", 0), 0u) << run.err;
  EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n') << run.err;
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadCommandLines,
    ::testing::Values(
        BadCommandLine{"UnknownOption", {"--out", "t", "--bogus"}},
        BadCommandLine{"MissingValue", {"--out", "t", "--top"}}, BadCommandLine{"MissingOutValue", {"--out"}},
        BadCommandLine{"EmptyKernel", {"--kernel="}}, BadCommandLine{"EmptyOut", {"--out="}},
        BadCommandLine{"PartialNotANumber", {"--out", "t", "--partial-threshold", "abc"}},
        BadCommandLine{"FullNan", {"--out", "t", "--full-threshold", "nan"}},
        BadCommandLine{"GateInfinite", {"--out", "t", "--marginal-gate", "inf"}},
        BadCommandLine{"PValueNotANumber", {"--out", "t", "--p-threshold", "abc"}},
        BadCommandLine{"PValueNan", {"--out", "t", "--p-threshold", "nan"}},
        BadCommandLine{"PValueAboveOne", {"--out", "t", "--p-threshold", "1.5"}},
        BadCommandLine{"TopZero", {"--out", "t", "--top", "0"}},
        BadCommandLine{"TopNotWhole", {"--out", "t", "--top", "2.5"}},
        BadCommandLine{"ThresholdWithoutOut", {"--partial-threshold", "40"}},
        BadCommandLine{"PValueWithoutOut", {"--p-threshold", "0.01"}}, BadCommandLine{"TopWithoutOut", {"--top", "3"}},
        BadCommandLine{"PValueWithPartial", {"--out", "t", "--p-threshold", "0.01", "--partial-threshold", "40"}},
        BadCommandLine{"PValueWithFull", {"--out", "t", "--full-threshold", "60", "--p-threshold", "0.01"}}),
    [](const auto& info) { return info.param.name; });

// An --out whose directory cannot take the tables fails before anything is read or
// written: one line naming PREFIX.log, exit 1, no file and no temporary left.
TEST(UnwritableOut, FailsAtTheStartLeavingNothing) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  fs::create_directory(dir / "readonly");
  fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> prefixes = {"missing/t"};
  if (::geteuid() != 0) prefixes.push_back("readonly/t");  // root writes anywhere
  for (const std::string& prefix : prefixes) {
    const auto before = DirectorySnapshot(dir.path());
    const RunResult run = RunMt(dir.path(), {"--out", prefix, "--top", "3"});
    EXPECT_EQ(run.exitStatus, 1) << prefix;
    EXPECT_EQ(run.out, "") << prefix;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("can't create output file " + prefix + ".log: ", 0), 0u) << run.err;
    EXPECT_EQ(DirectorySnapshot(dir.path()), before) << prefix;
    EXPECT_TRUE(DirectorySnapshot(dir / "readonly").empty()) << prefix;
  }
}

// A run that fails on its data, after the tables could have been started, leaves none.
TEST(FailedRun, LeavesNoTable) {
  ScratchDir dir;
  testing_support::CopyExampleDataSet(dir.path());
  testing_support::SetToken(dir / "data2.txt", 17, 2, "7");
  const auto before = DirectorySnapshot(dir.path());
  const RunResult run = RunMt(dir.path(), {"--out", "t", "--top", "3"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(SplitLines(run.err), std::vector<std::string>{"data2.txt:17: genotype '7' in column 2 is not 0, 1 or 2 "
                                                          "(missing genotypes are not supported in this format)"});
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

}  // namespace
