// pairscreen-mt --bfile end to end: a fileset without missing calls screens exactly as the
// text format of the same data; the fileset written by R comes through with its labels,
// counts and statistics; a phenotype table overrides the .fam; and bad input or a bad
// command line fails with one line, writing nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plink_reference.h"
#include "test_support.h"

namespace testing_support {
namespace {

// ---- The same data as text and as a fileset ------------------------------------------

const std::vector<std::string> kGeneratedData = {"--samples", "700", "--snps", "130", "--planted", "6", "--seed", "17"};

void MakeBothFormats(const ScratchDir& text, const ScratchDir& bed) {
  ASSERT_EQ(RunMakeDataset(text.path(), kGeneratedData).exitStatus, 0);
  std::vector<std::string> bedOptions = kGeneratedData;
  bedOptions.insert(bedOptions.end(), {"--format", "bed"});
  ASSERT_EQ(RunMakeDataset(bed.path(), bedOptions).exitStatus, 0);
}

// The console log a --bfile run should print for the text run's log: the fileset's
// members in place of the text files, nothing else changed.
std::string BfileConsoleOfTextConsole(const std::string& textConsole) {
  std::string expected;
  for (const std::string& line : SplitLines(textConsole)) {
    if (line == "start getting data size of file 1: data1.txt") {
      expected += "start getting data size of file 1: data.fam\nstart getting data size of file 2: data.bim\n";
    } else if (line.rfind("DataSize 1-th file", 0) == 0 || line == "data1.txt") {
      continue;
    } else if (line == "Loading data in file 1: data1.txt") {
      expected += "Loading data in file 1: data.bed\n";
    } else {
      expected += line + "\n";
    }
  }
  return expected;
}

TEST(BfileWithoutMissingCalls, ScreensExactlyAsTheTextFormatOfTheSameData) {
  ScratchDir text, bed;
  MakeBothFormats(text, bed);
  const RunResult reference = RunProgram(PAIRSCREEN_BIN, text.path());
  ASSERT_EQ(reference.exitStatus, ProgramsUnderTest().front().completeStatus) << reference.err;
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, bed.path(), {"--bfile", "data", "--out", "out"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::vector<std::string> records = SplitLines(text.Read(kRecordsFile));
  const NamedTable pairs(bed.Read("out.pairs.tsv"));
  ASSERT_GE(records.size(), 3u) << "the planted pairs should be recorded";
  ASSERT_EQ(pairs.rows(), records.size());
  const char* const columns[] = {"IDX_A", "IDX_B", "MARGINAL_A", "MARGINAL_B", "PARTIAL_A", "PARTIAL_B", "FULL"};
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::vector<std::string> record = Tokens(records[r]);
    ASSERT_EQ(record.size(), 8u) << records[r];
    for (int c = 0; c < 7; ++c) EXPECT_EQ(pairs.at(r, columns[c]), record[c + 1]) << "row " << r << " " << columns[c];
  }
  EXPECT_EQ(MaskSeconds(run.out), MaskSeconds(BfileConsoleOfTextConsole(reference.out)));
  EXPECT_FALSE(bed.Exists(kRecordsFile));
  EXPECT_FALSE(bed.Exists(kMarginalFile));
  EXPECT_FALSE(bed.Exists(kSummaryFile));
}

// Every gated pair and every SNP: the tables from IDX on equal those of the text run.
TEST(BfileWithoutMissingCalls, GivesTheTextRunsTablesForEveryPair) {
  ScratchDir text, bed;
  MakeBothFormats(text, bed);
  const std::vector<std::string> all = {"--out", "out", "--partial-threshold", "-1", "--threads", "5"};
  std::vector<std::string> bfile = {"--bfile", "data"};
  bfile.insert(bfile.end(), all.begin(), all.end());
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, text.path(), all).exitStatus, 0);
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, bed.path(), bfile).exitStatus, 0);
  // The text format has no labels: compare from the first column both tables fill alike,
  // found by its name in the header.
  const auto fromColumn = [](const std::string& table, const std::string& name) {
    const std::vector<std::string> lines = SplitLines(table);
    const std::vector<std::string> header = SplitAt(lines.at(0).substr(1), '\t');
    const auto firstField = std::find(header.begin(), header.end(), name) - header.begin();
    std::string kept;
    for (const std::string& line : lines) {
      std::size_t at = 0;
      for (int f = 0; f < firstField; ++f) at = line.find('\t', at) + 1;
      kept += line.substr(at) + "\n";
    }
    return kept;
  };
  const std::string textPairs = text.Read("out.pairs.tsv");
  EXPECT_EQ(SplitLines(textPairs).size(), 1u + 130u * 129u / 2u);
  EXPECT_EQ(fromColumn(bed.Read("out.pairs.tsv"), "IDX_A"), fromColumn(textPairs, "IDX_A"));
  // Each SNP's alleles follow its position: the .bim's A1 and A2 (make-dataset: A, G).
  const std::vector<std::string> firstRow = SplitAt(SplitLines(bed.Read("out.pairs.tsv"))[1], '\t');
  ASSERT_GE(firstRow.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(firstRow.begin(), firstRow.begin() + 10),
            (std::vector<std::string>{"1", "snp0", "1", "A", "G", "1", "snp1", "2", "A", "G"}));
  // From IDX on, frequencies included: the code counts the same allele in both formats
  // (make-dataset writes the text format's minor allele as the fileset's A2).
  EXPECT_EQ(fromColumn(bed.Read("out.snps.tsv"), "IDX"), fromColumn(text.Read("out.snps.tsv"), "IDX"));
}

// ---- The fileset written by R's snpStats ---------------------------------------------

const std::filesystem::path kFixtureDir = std::filesystem::path(FIXTURES_DIR) / "plink";

void CopyFixture(const ScratchDir& dir) {
  for (const char* member : {"small.bed", "small.bim", "small.fam"}) {
    std::filesystem::copy_file(kFixtureDir / member, dir / member);
  }
}

// small.expected.txt: FID IID PHENO rs101 ... with NA for a missing value.
struct FixtureTable {
  std::vector<std::string> fid, iid;
  std::vector<int> groups;
  Calls calls;  // [snp][sample]
};

FixtureTable ReadFixtureTable() {
  FixtureTable t;
  const std::vector<std::string> lines = SplitLines(ReadFile(kFixtureDir / "small.expected.txt"));
  const std::size_t snps = Tokens(lines.at(0)).size() - 3;
  t.calls.resize(snps);
  for (std::size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> f = Tokens(lines[row]);
    t.fid.push_back(f[0]);
    t.iid.push_back(f[1]);
    t.groups.push_back(GroupOfPhenotypeValue(f[2]));
    for (std::size_t s = 0; s < snps; ++s) t.calls[s].push_back(f[3 + s] == "NA" ? kNoCall : std::stoi(f[3 + s]));
  }
  return t;
}

int GroupSize(const std::vector<int>& groups, int k) {
  int size = 0;
  for (int g : groups) size += g == k ? 1 : 0;
  return size;
}

// The run's own sizes in its console log and OUT.log.
void ExpectSampleCounts(const ScratchDir& dir, const RunResult& run, const std::vector<int>& groups) {
  const int ncase = GroupSize(groups, 0), nctrl = GroupSize(groups, 1);
  const std::string census = "total sample: " + std::to_string(ncase + nctrl) + " (ncase = " + std::to_string(ncase) +
                             "; nctrl = " + std::to_string(nctrl) + ").\n";
  EXPECT_NE(run.out.find(census), std::string::npos) << run.out;
  const std::string log = dir.Read("out.log");
  const std::string sizes = "samples: " + std::to_string(ncase + nctrl) + "\ncases: " + std::to_string(ncase) +
                            "\ncontrols: " + std::to_string(nctrl) + "\n";
  EXPECT_NE(log.find(sizes), std::string::npos) << log;
}

TEST(BfileFixture, LabelsCountsAndStatisticsOfTheFilesetWrittenByR) {
  ScratchDir dir;
  CopyFixture(dir);
  const FixtureTable expected = ReadFixtureTable();
  const RunResult run =
      RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--bfile", "small", "--out", "out", "--partial-threshold", "-1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "left out 2 of 23 samples: 2 with a missing phenotype in small.fam\n");
  ExpectSampleCounts(dir, run, expected.groups);

  const NamedTable snps(dir.Read("out.snps.tsv"));
  const std::vector<std::string> bim = SplitLines(ReadFile(kFixtureDir / "small.bim"));
  ASSERT_EQ(snps.rows(), bim.size());
  for (std::size_t s = 0; s < bim.size(); ++s) {
    const std::vector<std::string> f = Tokens(bim[s]);
    EXPECT_EQ(snps.at(s, "CHR"), f[0]);
    EXPECT_EQ(snps.at(s, "ID"), f[1]);
    EXPECT_EQ(snps.at(s, "POS"), f[3]);
    EXPECT_EQ(snps.at(s, "A1"), f[4]);
    EXPECT_EQ(snps.at(s, "A2"), f[5]);
  }
  ExpectSnpCallCounts(snps, expected.calls, expected.groups);
  ExpectRecordedPairs(NamedTable(dir.Read("out.pairs.tsv")), snps, expected.calls, expected.groups, -1, 60);
}

// ---- A phenotype table ------------------------------------------------------------------

TEST(BfilePhenotypeTable, OverridesTheFamAndLeavesOutWhomItDoesNotGroup) {
  ScratchDir dir;
  CopyFixture(dir);
  FixtureTable expected = ReadFixtureTable();
  // Samples 0, 7 and 15 absent, 3 and 19 with a missing value; the rest alternate, which
  // gives a group to both samples the .fam leaves out (4 and 16) and changes others'.
  std::string pheno = "FID IID BMI T2D\n";
  for (std::size_t i = 0; i < expected.fid.size(); ++i) {
    if (i == 0 || i == 7 || i == 15) {
      expected.groups[i] = -1;
      continue;
    }
    const bool missing = i == 3 || i == 19;
    const int group = missing ? -1 : static_cast<int>(i % 2);
    pheno += expected.fid[i] + "\t" + expected.iid[i] + " 23.5 " + (missing ? "-9" : group == 0 ? "2" : "1") + "\n";
    expected.groups[i] = group;
  }
  pheno += "fam99 id1 20.1 2\n";  // not in the .fam: no sample to group
  dir.Write("pheno.txt", pheno);

  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(),
                                   {"--bfile", "small", "--out", "out", "--partial-threshold", "-1", "--pheno",
                                    "pheno.txt", "--pheno-name", "T2D"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "left out 5 of 23 samples: 3 absent from pheno.txt, 2 with a missing value of T2D in pheno.txt\n");
  ExpectSampleCounts(dir, run, expected.groups);
  const NamedTable snps(dir.Read("out.snps.tsv"));
  ExpectSnpCallCounts(snps, expected.calls, expected.groups);
  ExpectRecordedPairs(NamedTable(dir.Read("out.pairs.tsv")), snps, expected.calls, expected.groups, -1, 60);
}

// ---- Bad input and bad command lines -------------------------------------------------

std::string WithLine(const std::string& text, std::size_t line, const std::string& replacement) {
  std::vector<std::string> lines = SplitLines(text);
  lines.at(line - 1) = replacement;
  std::string joined;
  for (const std::string& l : lines) joined += l + "\n";
  return joined;
}

struct BadInput {
  std::string name;
  std::function<void(const ScratchDir&)> spoil;
  std::vector<std::string> extraArguments;
  std::string message;  // the start of the one line on the error stream
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

const std::string kPheno = "FID IID T2D\nfam1 id1 2\nfam1 id2 1\nfam2 id1 2\nfam2 id2 1\n";
const std::vector<std::string> kPhenoArguments = {"--pheno", "pheno.txt", "--pheno-name", "T2D"};

const BadInput kBadInputs[] = {
    {"MissingMember", [](const ScratchDir& d) { std::filesystem::remove(d / "small.bim"); }, {},
     "small.bim: cannot open: No such file or directory"},
    {"BedTooShort", [](const ScratchDir& d) { d.Write("small.bed", d.Read("small.bed").substr(0, 56)); }, {},
     "small.bed: size is 56 bytes, expected 57"},
    {"BedTooLong", [](const ScratchDir& d) { d.Write("small.bed", d.Read("small.bed") + '\x00'); }, {},
     "small.bed: size is 58 bytes, expected 57"},
    {"BedSampleMajor",
     [](const ScratchDir& d) {
       std::string bed = d.Read("small.bed");
       bed[2] = '\x00';
       d.Write("small.bed", bed);
     },
     {}, "small.bed: sample-major .bed file"},
    {"BimFiveFields", [](const ScratchDir& d) { d.Write("small.bim", WithLine(d.Read("small.bim"), 3, "1 rs103 0 987654 G")); },
     {}, "small.bim:3: expected 6 fields"},
    {"FamSevenFields",
     [](const ScratchDir& d) { d.Write("small.fam", WithLine(d.Read("small.fam"), 4, "fam2 id2 0 0 2 2 7")); }, {},
     "small.fam:4: expected 6 fields"},
    {"BimPositionNotANumber",
     [](const ScratchDir& d) { d.Write("small.bim", WithLine(d.Read("small.bim"), 2, "1 rs102 0 34x0 C T")); }, {},
     "small.bim:2: position '34x0' is not a whole number"},
    {"FamSampleTwice",
     [](const ScratchDir& d) { d.Write("small.fam", WithLine(d.Read("small.fam"), 6, "fam1 id2 0 0 2 1")); }, {},
     "small.fam:6: sample 'fam1 id2' (FID IID) already on line 2"},
    {"NoCaseLeft",
     [](const ScratchDir& d) {
       std::string fam;
       for (const std::string& line : SplitLines(d.Read("small.fam"))) fam += line.substr(0, line.rfind('\t')) + "\t1\n";
       d.Write("small.fam", fam);
     },
     {}, "small.fam: no case (phenotype 2) left"},
    {"PhenoWithoutTheColumn", [](const ScratchDir& d) { d.Write("pheno.txt", "FID IID BMI\nfam1 id1 2\n"); },
     kPhenoArguments, "pheno.txt:1: no column 'T2D'"},
    {"PhenoSampleTwice", [](const ScratchDir& d) { d.Write("pheno.txt", kPheno + "fam1 id2 2\n"); }, kPhenoArguments,
     "pheno.txt:6: sample 'fam1 id2' (FID IID) already on line 3"},
};

class BfileBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(BfileBadInput, FailsWithOneLineNamingTheFileAndWritesNothing) {
  const BadInput& c = GetParam();
  ScratchDir dir;
  CopyFixture(dir);
  c.spoil(dir);
  const auto before = DirectorySnapshot(dir.path());
  std::vector<std::string> arguments = {"--bfile", "small", "--out", "out"};
  arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BfileBadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// ---- Samples the .fam and the .bed disagree on ------------------------------------------

// A .fam short by 1 to 3 samples leaves the .bed's size as it is; the calls of the samples
// it no longer lists sit in the padding after the last sample, which every writer leaves
// zero. So does a .bed damaged in the padding of one late SNP.
struct PaddingCase {
  std::string name;
  int famShortBy;  // 0: the fixture written by R, damaged in its last SNP's padding
};

void PrintTo(const PaddingCase& c, std::ostream* out) { *out << c.name; }

class BfilePaddingCalls : public testing::TestWithParam<PaddingCase> {};

// The 1-based number of the first SNP where one of the last `dropped` of `samples`
// samples has a call other than two copies of A1 (the 2 bits 00), by the reference reader.
int FirstSnpCalledAmong(const std::string& bed, int samples, int snps, int dropped) {
  const Calls calls = ReadBedCalls(bed, samples, snps);
  for (int s = 0; s < snps; ++s) {
    for (int i = samples - dropped; i < samples; ++i) {
      if (calls[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] != 0) return s + 1;
    }
  }
  return 0;
}

std::string BimIdOnLine(const std::string& bim, int line) { return Tokens(SplitLines(bim).at(static_cast<std::size_t>(line - 1)))[1]; }

TEST_P(BfilePaddingCalls, RefuseTheFilesetNamingTheFirstSnp) {
  const PaddingCase& c = GetParam();
  ScratchDir dir;
  std::string prefix;
  int snp = 0;
  int samples = 0;
  if (c.famShortBy > 0) {
    prefix = "data";
    ASSERT_EQ(RunMakeDataset(dir.path(), {"--samples", "700", "--snps", "130", "--seed", "5", "--format", "bed"}).exitStatus, 0);
    std::vector<std::string> fam = SplitLines(dir.Read("data.fam"));
    ASSERT_EQ(fam.size(), 700u);
    fam.resize(fam.size() - static_cast<std::size_t>(c.famShortBy));
    std::string shorter;
    for (const std::string& line : fam) shorter += line + "\n";
    dir.Write("data.fam", shorter);
    samples = 700 - c.famShortBy;
    snp = FirstSnpCalledAmong(dir.Read("data.bed"), 700, 130, c.famShortBy);
    ASSERT_GT(snp, 0);
  } else {
    prefix = "small";
    CopyFixture(dir);
    std::string bed = dir.Read("small.bed");
    const int snps = static_cast<int>(SplitLines(dir.Read("small.bim")).size());
    samples = static_cast<int>(SplitLines(dir.Read("small.fam")).size());
    ASSERT_NE(samples % 4, 0) << "the fixture needs padding";
    const std::size_t bytesPerSnp = static_cast<std::size_t>(samples + 3) / 4;
    bed[3 + static_cast<std::size_t>(snps) * bytesPerSnp - 1] |= static_cast<char>(0x80);  // the last slot's high bit
    dir.Write("small.bed", bed);
    snp = snps;
  }
  const auto before = DirectorySnapshot(dir.path());
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--bfile", prefix, "--out", "out", "--threads", "3"});
  EXPECT_EQ(run.exitStatus, 1);
  // The error line is the last; the fixture's line on left-out samples comes before it.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.back(), '\n');
  EXPECT_EQ(SplitLines(run.err).back(),
            prefix + ".bed: SNP " + std::to_string(snp) + " ('" + BimIdOnLine(dir.Read(prefix + ".bim"), snp) +
                "') has calls in the padding after the last of the " + std::to_string(samples) + " samples of " +
                prefix + ".fam: the .fam likely lists fewer samples than the .bed holds");
  EXPECT_EQ(SplitLines(run.err).size(), c.famShortBy > 0 ? 1u : 2u) << run.err;
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BfilePaddingCalls,
                         testing::Values(PaddingCase{"FamShortByOne", 1}, PaddingCase{"FamShortByTwo", 2},
                                         PaddingCase{"FamShortByThree", 3}, PaddingCase{"DamagedPaddingOfTheLastSnp", 0}),
                         [](const testing::TestParamInfo<PaddingCase>& info) { return info.param.name; });

// The reverse, a .fam longer than the .bed's samples by 1 to 3, leaves no trace in the
// bytes: its extra samples read as two copies of A1 at every SNP, which the log notes.
TEST(BfileLongerFam, NotesSamplesWithTheFirstAlleleAtEverySnp) {
  for (const int extra : {1, 2, 3}) {
    ScratchDir dir;
    ASSERT_EQ(RunMakeDataset(dir.path(), {"--samples", "697", "--snps", "130", "--seed", "5", "--format", "bed"}).exitStatus, 0);
    std::string fam = dir.Read("data.fam");
    for (int i = 1; i <= extra; ++i) fam += "phantom" + std::to_string(i) + " p 0 0 0 1\n";
    dir.Write("data.fam", fam);
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--bfile", "data", "--out", "out"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string samples = extra == 1 ? "1 sample (the first 'phantom1 p') carries" :
                                             std::to_string(extra) + " samples (the first 'phantom1 p') carry";
    const std::string note = samples + " two copies of the first allele at every SNP of data.bed, as samples listed "
                                       "in the .fam beyond those the .bed holds read";
    EXPECT_EQ(run.err, note + "\n");
    EXPECT_NE(dir.Read("out.log").find(note + "\n"), std::string::npos) << "the run log keeps the note";
  }
}

// ---- Files given by an option that are not what they seem ------------------------------

// Each option's file must be a regular file of its kind: a FIFO or a device would be read
// without end, a directory is named as one, and a file the run did not write is never
// taken for a torn checkpoint and overwritten.
struct FileOptionCase {
  std::string name;
  std::function<void(const ScratchDir&)> make;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string error;  // the whole error line
};

void PrintTo(const FileOptionCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kRun = {"--bfile", "small", "--out", "out"};
std::vector<std::string> RunWith(std::vector<std::string> extra) {
  std::vector<std::string> arguments = kRun;
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}
void MakeFifo(const ScratchDir& d, const char* name) { ASSERT_EQ(::mkfifo((d / name).c_str(), 0600), 0); }
void MakeDirectory(const ScratchDir& d, const char* name) { std::filesystem::create_directory(d / name); }
const std::string kSeeHelp = " (see pairscreen-mt --help)";

std::vector<FileOptionCase> FileOptionCases() {
  return {
      {"CheckpointForeignFileOfFiveBytes", [](const ScratchDir& d) { d.Write("ck", "hello"); }, RunWith({"--checkpoint", "ck"}),
       1, "ck: not a checkpoint of pairscreen; remove it or give another --checkpoint file"},
      {"CheckpointForeignFileOfEightZeroBytes", [](const ScratchDir& d) { d.Write("ck", std::string(8, '\0')); },
       RunWith({"--checkpoint", "ck"}), 1, "ck: not a checkpoint of pairscreen; remove it or give another --checkpoint file"},
      {"CheckpointFifo", [](const ScratchDir& d) { MakeFifo(d, "ck"); }, RunWith({"--checkpoint", "ck"}), 1,
       "ck: not a regular file"},
      {"CheckpointDevice", [](const ScratchDir&) {}, RunWith({"--checkpoint", "/dev/zero"}), 1, "/dev/zero: not a regular file"},
      {"CheckpointDirectory", [](const ScratchDir& d) { MakeDirectory(d, "ck"); }, RunWith({"--checkpoint", "ck"}), 1,
       "ck: is a directory, not a checkpoint file"},
      {"CovarDevice", [](const ScratchDir&) {}, RunWith({"--covar", "/dev/zero"}), 1, "/dev/zero: not a regular file"},
      {"CovarFifo", [](const ScratchDir& d) { MakeFifo(d, "cov"); }, RunWith({"--covar", "cov"}), 1, "cov: not a regular file"},
      {"CovarDirectory", [](const ScratchDir& d) { MakeDirectory(d, "cov"); }, RunWith({"--covar", "cov"}), 1,
       "cov: is a directory, not a covariate table"},
      {"CovarControlByteEscaped",
       [](const ScratchDir& d) { d.Write("cov", "FID IID AGE\nfam1 id1 4\x1b[2J\n"); }, RunWith({"--covar", "cov"}), 1,
       "cov:2: value 4\\x1B[2J of column AGE is neither a number nor NA"},
      {"PhenoDirectory", [](const ScratchDir& d) { MakeDirectory(d, "ph"); },
       RunWith({"--pheno", "ph", "--pheno-name", "T2D"}), 1, "ph: is a directory, not a phenotype table"},
      {"MergeShardDirectory", [](const ScratchDir& d) { MakeDirectory(d, "t.shard-1-of-1"); }, {"--merge", "t"}, 1,
       "t.shard-1-of-1: is a directory, not a shard file"},
      {"MergeShardFifo", [](const ScratchDir& d) { MakeFifo(d, "t.shard-1-of-1"); }, {"--merge", "t"}, 1,
       "t.shard-1-of-1: not a regular file"},
      {"ShardCountBeyondInt", [](const ScratchDir&) {}, RunWith({"--shard", "1/4294967297"}), 2,
       "pairscreen-mt: --shard '1/4294967297' is not K/N with 1 <= K <= N" + kSeeHelp},
      {"ShardWithSign", [](const ScratchDir&) {}, RunWith({"--shard", "+1/2"}), 2,
       "pairscreen-mt: --shard '+1/2' is not K/N with 1 <= K <= N" + kSeeHelp},
      {"OutEndingInSlash", [](const ScratchDir& d) { MakeDirectory(d, "res"); }, {"--bfile", "small", "--out", "res/"}, 2,
       "pairscreen-mt: --out 'res/' names a directory; give a prefix of file names within it, such as 'res/run' (for "
       "res/run.pairs.tsv, ...)" + kSeeHelp},
      {"OutNamingADirectory", [](const ScratchDir& d) { MakeDirectory(d, "res"); }, {"--bfile", "small", "--out", "res"}, 2,
       "pairscreen-mt: --out 'res' names a directory; give a prefix of file names within it, such as 'res/run' (for "
       "res/run.pairs.tsv, ...)" + kSeeHelp},
  };
}

// A covariate table saved with a byte-order mark reads as without one.
TEST(BfileCovariates, ByteOrderMarkAtTheStartIsSkipped) {
  ScratchDir dir;
  CopyFixture(dir);
  std::string table = "\xEF\xBB\xBF" "FID IID AGE\n";
  int age = 30;
  for (const std::string& line : SplitLines(dir.Read("small.fam"))) {
    const std::vector<std::string> fields = Tokens(line);
    table += fields[0] + " " + fields[1] + " " + std::to_string(age++ % 7 + 30) + "\n";
  }
  dir.Write("cov.txt", table);
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), RunWith({"--covar", "cov.txt", "--partial-threshold", "-1"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(dir.Read("out.log").find("covariate file: cov.txt (covariates AGE)\n"), std::string::npos) << dir.Read("out.log");
}

class BfileFileOption : public testing::TestWithParam<FileOptionCase> {};

TEST_P(BfileFileOption, IsRefusedWithOneLineAndWritesNothing) {
  const FileOptionCase& c = GetParam();
  ScratchDir dir;
  CopyFixture(dir);
  c.make(dir);
  const auto before = DirectorySnapshot(dir.path());
  ResourceLimits limits;
  limits.wallSeconds = 60;  // a run that reads a FIFO or a device without end fails the test
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), c.arguments, limits);
  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(SplitLines(run.err).back(), c.error);
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BfileFileOption, testing::ValuesIn(FileOptionCases()),
                         [](const testing::TestParamInfo<FileOptionCase>& info) { return info.param.name; });

TEST(BfileCommandLine, RefusesIncompleteFilesetOptionsWithStatus2) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"--bfile", "small"},
      {"--pheno", "pheno.txt", "--pheno-name", "T2D", "--out", "out"},
      {"--bfile", "small", "--out", "out", "--pheno", "pheno.txt"},
      {"--bfile", "small", "--out", "out", "--pheno-name", "T2D"},
  };
  for (const std::vector<std::string>& arguments : commandLines) {
    ScratchDir dir;
    CopyFixture(dir);
    dir.Write("pheno.txt", kPheno);
    const auto before = DirectorySnapshot(dir.path());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
    std::string shown;
    for (const std::string& a : arguments) shown += " " + a;
    EXPECT_EQ(run.exitStatus, 2) << shown;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << shown << ": " << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(DirectorySnapshot(dir.path()), before) << shown;
  }
}

}  // namespace
}  // namespace testing_support
