// pairscreen-mt against pairscreen, run by run: for every data set below, pairscreen runs
// once and its console log, error line, result files and exit status are the reference;
// pairscreen-mt then runs at several thread counts and with every counting kernel this CPU
// offers, each run in a fresh copy of the data set, and must give the same console lines
// (timing seconds masked), the same error line, byte-identical files and the matching exit
// status (0 where the reference completed, 1 where it failed).
//
// The well-formed data sets are made here at test time from fixed seeds: by make-dataset,
// by a small generator of exact group sizes and chosen marginal statistics, or written by
// hand. The malformed ones are the rejected inputs of input_cases.h.
//
// The command line of pairscreen-mt (help, version, bad options) is checked at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generated_data.h"
#include "input_cases.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Append;
using testing_support::Column;
using testing_support::HweColumn;
using testing_support::kResultFiles;
using testing_support::Layout;
using testing_support::MakeDataSet;
using testing_support::MarginalOf;
using testing_support::MaskSummarySeconds;
using testing_support::ReadFile;
using testing_support::RejectedInput;
using testing_support::Rng;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::ShuffledPhenotypes;
using testing_support::SplitLines;
using testing_support::WriteExactGroups;
using testing_support::WriteFile;
using testing_support::WriteTable;

// ---- Running a program on a copy of a data set ----------------------------------------

struct Outcome {
  int exitStatus = -1;
  std::string out;  // console log, timing seconds masked
  std::string err;
  std::array<std::optional<std::string>, kResultFiles.size()> files;  // absent when not written
};

Outcome RunOnCopy(const std::string& program, const fs::path& dataSet, const std::vector<std::string>& arguments,
                  const std::string& vanishingFile) {
  ScratchDir run;
  RunResult result;
  // A vanishing file that the run reopened before it could leave gives a run to repeat.
  for (int attempt = 0; attempt < 20; ++attempt) {
    fs::remove_all(run.path());
    fs::create_directories(run.path());
    fs::copy(dataSet, run.path(), fs::copy_options::recursive);
    std::optional<testing_support::VanishingFile> vanishing;
    if (!vanishingFile.empty()) vanishing.emplace(run.path(), vanishingFile);
    result = RunProgram(program, run.path(), arguments);
    if (!vanishing || !vanishing->raced()) break;
  }
  Outcome outcome;
  outcome.exitStatus = result.exitStatus;
  outcome.out = testing_support::MaskSeconds(result.out);
  outcome.err = result.err;
  for (std::size_t f = 0; f < kResultFiles.size(); ++f) {
    if (run.Exists(kResultFiles[f])) {
      outcome.files[f] = run.Read(kResultFiles[f]);
      if (f == 2) outcome.files[f] = MaskSummarySeconds(*outcome.files[f]);
    }
  }
  return outcome;
}

// Fails with the first differing line (and the line counts) instead of two whole texts.
void ExpectSameText(const std::string& what, const std::string& reference, const std::string& actual) {
  if (reference == actual) return;
  const std::vector<std::string> a = SplitLines(reference);
  const std::vector<std::string> b = SplitLines(actual);
  std::size_t line = 0;
  while (line < a.size() && line < b.size() && a[line] == b[line]) ++line;
  if (line == a.size() && line == b.size()) {
    ADD_FAILURE() << what << " differs from the reference only in its final line feed";
    return;
  }
  ADD_FAILURE() << what << " differs from the reference at line " << line + 1 << ":\n  reference: "
                << (line < a.size() ? "'" + a[line] + "'" : "(end)") << "\n  mt:        "
                << (line < b.size() ? "'" + b[line] + "'" : "(end)") << "\n  (" << a.size() << " lines, "
                << reference.size() << " bytes vs " << b.size() << " lines, " << actual.size() << " bytes)";
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text = "pairscreen-mt";
  for (const auto& argument : arguments) text += " " + argument;
  return text;
}

// The pairscreen-mt command lines every data set is run with.
std::vector<std::vector<std::string>> MtCommandLines() {
  std::vector<std::vector<std::string>> lines = {
      {"--threads", "1"}, {"--threads", "2"}, {"--threads", "3"}, {"--threads", "16"}, {"--threads", "64"}, {}};
  std::string lastKernel;
  for (const pairscreen::PairCountKernel& kernel : pairscreen::AvailablePairCountKernels()) {
    lines.push_back({"--threads", "3", "--kernel", std::string(kernel.name)});
    lastKernel = std::string(kernel.name);
  }
  lines.push_back({"--threads=5", "--kernel=" + lastKernel});
  return lines;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Many pairs above threshold: ~450 SNPs whose marginal statistics lie just below the gate
// of 30, so that a pair's full statistic, about the sum of the two marginals plus chi2(4)
// noise, is above 60 for most of their pairs; among them null SNPs and SNPs above the gate,
// at random places, and a sample count that is no multiple of 64.
void WriteManyRecords(const fs::path& dir) {
  Rng rng(20240607);
  const std::vector<int> phenotypes = ShuffledPhenotypes(1003, 996, rng);
  std::vector<Column> columns;
  int nearGate = 0, strong = 0, null = 0;
  while (nearGate < 450 || strong < 30) {
    const double qControl = rng.Uniform(0.15, 0.5);
    const double shift = rng.Uniform(0.05, 0.13) * (rng.Next() % 2 ? 1 : -1);
    Column column = HweColumn(phenotypes, std::clamp(qControl + shift, 0.02, 0.98), qControl, rng);
    const double g = MarginalOf(column, phenotypes);
    if (g > 28.5 && g < 29.9 && nearGate < 450) {
      columns.push_back(std::move(column));
      ++nearGate;
    } else if (g > 35 && strong < 30) {
      columns.push_back(std::move(column));
      ++strong;
    }
  }
  for (; null < 100; ++null) {
    const double q = rng.Uniform(0.1, 0.5);
    columns.push_back(HweColumn(phenotypes, q, q, rng));
  }
  for (std::size_t i = columns.size(); i > 1; --i) std::swap(columns[i - 1], columns[rng.Below(i)]);
  WriteTable(dir, phenotypes, columns, Layout{{200, 200, 180}});
}

// ---- The data sets -------------------------------------------------------------------------

struct DataSet {
  DataSet(std::string name_, std::function<void(const fs::path&)> build_,
          std::function<void(const Outcome&, const fs::path&)> checkReference_,
          std::function<std::string(const fs::path&)> error_ = nullptr, std::string vanishingFile_ = "",
          std::string mtError_ = "")
      : name(std::move(name_)),
        build(std::move(build_)),
        checkReference(std::move(checkReference_)),
        error(std::move(error_)),
        vanishingFile(std::move(vanishingFile_)),
        mtError(std::move(mtError_)) {}

  std::string name;
  std::function<void(const fs::path&)> build;
  // Checks of the reference run (and the data set's directory), so that each data set
  // shows what it is meant to show.
  std::function<void(const Outcome&, const fs::path&)> checkReference;
  // None for a data set the reference completes on (writing every file and no error
  // line); else the whole error line it must print, read from the built directory.
  std::function<std::string(const fs::path&)> error;
  // A data file that is present for the data size scan and gone when the loader opens it.
  std::string vanishingFile;
  // pairscreen-mt's error line where it differs from the reference's; empty when the same.
  std::string mtError;
};

std::ostream& operator<<(std::ostream& out, const DataSet& dataSet) { return out << dataSet.name; }

std::vector<std::string> Records(const Outcome& outcome) { return SplitLines(outcome.files[1].value_or("")); }

void ExpectProgressLines(const Outcome& outcome, std::size_t lines) {
  const std::vector<std::string> log = SplitLines(outcome.out);
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
              return line.rfind("have processed ", 0) == 0;
            })),
            lines);
}

auto ExpectInLog(std::string text) {
  return [text](const Outcome& outcome, const fs::path&) { EXPECT_NE(outcome.out.find(text), std::string::npos) << text; };
}

std::vector<DataSet> WellFormedDataSets() {
  return {
      {"Planted",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "2000", "--snps", "300", "--files", "2", "--planted", "3", "--seed", "7"});
       },
       
       [](const Outcome& o, const fs::path& d) {
         // Each planted pair is found.
         const std::vector<std::string> planted = SplitLines(ReadFile(d / "planted.txt"));
         ASSERT_EQ(planted.size(), 3u);
         for (const std::string& pair : planted) {
           std::istringstream in(pair);
           std::string a, b;
           in >> a >> b;
           const std::regex record(R"(\s*[0-9]+\t\s*)" + a + R"(\t\s*)" + b + R"(\t.*)");
           const std::vector<std::string> records = Records(o);
           EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                   [&](const std::string& line) { return std::regex_match(line, record); }))
               << "planted pair " << pair;
         }
         ExpectProgressLines(o, 2);
       }},
      {"Null",
       [](const fs::path& d) { MakeDataSet(d, {"--samples", "1000", "--snps", "250", "--seed", "8"}); }, 
       [](const Outcome& o, const fs::path&) { ExpectProgressLines(o, 2); }},
      {"CrlfTab",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "900", "--snps", "210", "--files", "3", "--planted", "2", "--line-end", "crlf",
                         "--separator", "tab", "--seed", "9"});
       },
        ExpectInLog("n = 900\n")},
      {"RareAlleles",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "700", "--snps", "180", "--maf-min", "0.005", "--maf-max", "0.04", "--seed",
                         "10", "--case-fraction", "0.3"});
       },
        nullptr},
      {"Groups501And499",
       [](const fs::path& d) { WriteExactGroups(d, 501, 499, 230, 11, Layout{{120, 110}}); }, 
       ExpectInLog("total sample: 1000 (ncase = 501; nctrl = 499).\nnLongIntcase = 8; nLongIntctrl = 8.\n")},
      {"Samples129",
       [](const fs::path& d) { WriteExactGroups(d, 40, 89, 150, 12, Layout{{150}, "\t", "\r\n"}); }, 
       ExpectInLog("total sample: 129 (ncase = 40; nctrl = 89).\n")},
      {"GroupsOfWholeWords",
       [](const fs::path& d) { WriteExactGroups(d, 128, 64, 120, 13, Layout{{60, 60}}); }, 
       ExpectInLog("nLongIntcase = 2; nLongIntctrl = 1.\n")},
      {"GroupsOneWordPlusOne",
       [](const fs::path& d) { WriteExactGroups(d, 65, 63, 120, 14, Layout{{1, 119}}); }, 
       ExpectInLog("nLongIntcase = 2; nLongIntctrl = 1.\n")},
      {"OneCase",
       [](const fs::path& d) { WriteExactGroups(d, 1, 69, 12, 15, Layout{{5, 7}}); }, 
       ExpectInLog("(ncase = 1; nctrl = 69)")},
      {"OneControl",
       [](const fs::path& d) { WriteExactGroups(d, 66, 1, 12, 16, Layout{{12}}); }, 
       ExpectInLog("(ncase = 66; nctrl = 1)")},
      {"NoCase",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt\n");
         WriteFile(d / "data1.txt", "0 1 0 2 1\n0 0 0 1 2\n0 2 1 1 0\n0 1 1 0 0\n0 0 2 2 1\n");
       },
       
       [](const Outcome& o, const fs::path&) {
         EXPECT_NE(o.out.find("(ncase = 0; nctrl = 5)"), std::string::npos);
         EXPECT_EQ(o.files[0].value_or(""), "nan\nnan\nnan\nnan\n");
       }},
      {"NoControl",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt data2.txt\n");
         WriteFile(d / "data1.txt", "1 1 0 2\n2 0 0 1\n-1 2 1 1\n7 1 1 0\n");
         WriteFile(d / "data2.txt", "1 1 2\n2 0 2\n-1 0 0\n7 1 1\n");
       },
        ExpectInLog("(ncase = 4; nctrl = 0)")},
      {"SingleSample",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt\n");
         WriteFile(d / "data1.txt", "1 0 1 2\n");
       },
        ExpectInLog("n = 1\n")},
      {"TokenSpellings",
       [](const fs::path& d) {
         // Signs, leading zeros, the 32-bit extremes, every white-space separator, CR, no
         // final line feed in the list and the second file.
         WriteFile(d / "filenamelist.txt", "  data1.txt\t\tdata2.txt");
         WriteFile(d / "data1.txt",
                   "+1 01 2 -0\n"
                   "0\t1\v0 +2 \r\n"
                   "  -7 2 2 1\n"
                   "2147483647 0 1 2\n"
                   "-2147483648 1 1 1\n"
                   "-0 002 1 0\n"
                   "0 2 0\f0\n");
         WriteFile(d / "data2.txt", "1 1 0\n00 2 2\n-7\f0 0\n+2147483647 1 1\n-2147483648 0 2\n0 1 1\n0 2 0");
       },
        ExpectInLog("total sample: 7 (ncase = 4; nctrl = 3).\n")},
      {"FirstFileUnterminatedLastLine",
       [](const fs::path& d) {
         WriteExactGroups(d, 70, 75, 30, 17, Layout{{10, 20}});
         Append(d / "data1.txt", "this line has no line feed, so it is no sample");
       },
        ExpectInLog("n = 145\n")},
      {"LaterFileLongerAndUnterminated",
       [](const fs::path& d) {
         WriteExactGroups(d, 70, 75, 30, 18, Layout{{10, 10, 10}});
         Append(d / "data2.txt", "rows after the last sample\n\nare not read\n");
         const std::string third = ReadFile(d / "data3.txt");
         WriteFile(d / "data3.txt", third.substr(0, third.size() - 1));
       },
        ExpectInLog("n = 145\n")},
      {"OneSnpPerFile",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "300", "--snps", "40", "--files", "40", "--planted", "2", "--seed", "19"});
       },
        ExpectInLog("DataSize 40-th file: p[40] = 1 \n")},
      {"Snps1",
       [](const fs::path& d) { MakeDataSet(d, {"--samples", "500", "--snps", "1", "--seed", "20"}); }, 
       [](const Outcome& o, const fs::path&) {
         EXPECT_NE(o.out.find("p = 1\n"), std::string::npos);
         EXPECT_EQ(o.files[1].value_or("?"), "");
       }},
      {"Snps2",
       [](const fs::path& d) { MakeDataSet(d, {"--samples", "500", "--snps", "2", "--files", "2", "--seed", "21"}); },
        ExpectInLog("p = 2\n")},
      {"Snps101",
       [](const fs::path& d) { MakeDataSet(d, {"--samples", "300", "--snps", "101", "--seed", "22"}); }, 
       [](const Outcome& o, const fs::path&) {
         ExpectProgressLines(o, 1);
         EXPECT_NE(o.out.find("have processed 100 SNPs.\n"), std::string::npos);
       }},
      {"ManyRecords", WriteManyRecords, 
       [](const Outcome& o, const fs::path&) {
         EXPECT_GT(Records(o).size(), 50000u) << "the data set must hold more records than the list's first capacity";
         ExpectProgressLines(o, 5);
       }},
      {"ManyBlocks",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "3000", "--snps", "1500", "--files", "3", "--planted", "2", "--seed", "23"});
       },
        [](const Outcome& o, const fs::path&) { ExpectProgressLines(o, 14); }},
      // So many samples that pairscreen-mt counts each run of partners over ranges of samples.
      {"LargeCohort",
       [](const fs::path& d) {
         MakeDataSet(d, {"--samples", "140000", "--snps", "12", "--files", "2", "--planted", "2", "--seed", "24"});
       },
        [](const Outcome& o, const fs::path&) { EXPECT_FALSE(Records(o).empty()) << "the planted pairs are recorded"; }},
  };
}

// The rejected inputs of input_cases.h: the reference fails with their error line, and
// pairscreen-mt must fail the same way at every command line.
std::vector<DataSet> MalformedDataSets() {
  std::vector<DataSet> dataSets;
  for (const RejectedInput& c : testing_support::RejectedInputs()) {
    dataSets.emplace_back(c.name, c.build, nullptr, c.error, c.vanishingFile, c.mtError);
  }
  return dataSets;
}

// ---- The differential test ---------------------------------------------------------------

class Differential : public ::testing::TestWithParam<DataSet> {};

TEST_P(Differential, MtMatchesReference) {
  const DataSet& dataSet = GetParam();
  ScratchDir data;
  dataSet.build(data.path());

  const Outcome reference = RunOnCopy(PAIRSCREEN_BIN, data.path(), {}, dataSet.vanishingFile);
  ASSERT_EQ(reference.exitStatus, 1) << "pairscreen ends with status 1\n" << reference.err;
  const bool completes = !dataSet.error;
  if (completes) {
    ASSERT_EQ(reference.err, "") << "the reference should complete on this data set";
    for (std::size_t f = 0; f < kResultFiles.size(); ++f) ASSERT_TRUE(reference.files[f]) << kResultFiles[f];
  } else {
    ASSERT_EQ(reference.err, dataSet.error(data.path()) + "\n");
  }
  if (dataSet.checkReference) dataSet.checkReference(reference, data.path());

  for (const std::vector<std::string>& arguments : MtCommandLines()) {
    SCOPED_TRACE(Joined(arguments));
    const Outcome mt = RunOnCopy(PAIRSCREEN_MT_BIN, data.path(), arguments, dataSet.vanishingFile);
    EXPECT_EQ(mt.exitStatus, completes ? 0 : 1) << mt.err;
    ExpectSameText("console log", reference.out, mt.out);
    EXPECT_EQ(mt.err, dataSet.mtError.empty() ? reference.err : dataSet.mtError + "\n");
    for (std::size_t f = 0; f < kResultFiles.size(); ++f) {
      ASSERT_EQ(mt.files[f].has_value(), reference.files[f].has_value()) << kResultFiles[f] << " written by one only";
      if (reference.files[f]) ExpectSameText(kResultFiles[f], *reference.files[f], *mt.files[f]);
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<DataSet>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(WellFormed, Differential, ::testing::ValuesIn(WellFormedDataSets()), CaseName);
INSTANTIATE_TEST_SUITE_P(Malformed, Differential, ::testing::ValuesIn(MalformedDataSets()), CaseName);

// ---- The command line of pairscreen-mt ---------------------------------------------------

struct CommandLine {
  std::string name;
  std::vector<std::string> arguments;
  int exitStatus;
};

std::ostream& operator<<(std::ostream& out, const CommandLine& line) { return out << line.name; }

class MtCommandLine : public ::testing::TestWithParam<CommandLine> {};

// Every command line runs in a directory holding a valid data set, so that one that were
// taken for a run would leave result files behind.
TEST_P(MtCommandLine, ExitsWithoutRunning) {
  const CommandLine& line = GetParam();
  ScratchDir dir;
  WriteExactGroups(dir.path(), 20, 20, 6, 50, Layout{{6}});
  const RunResult result = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), line.arguments);
  EXPECT_EQ(result.exitStatus, line.exitStatus) << result.out << result.err;
  for (const char* file : kResultFiles) EXPECT_FALSE(dir.Exists(file)) << file;
  if (line.exitStatus == 2) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("pairscreen-mt: ", 0), 0u) << result.err;
  } else {
    EXPECT_EQ(result.err, "");
  }
  if (line.name == "Help") {
    for (const char* option : {"--threads", "--kernel", "--help", "--version"}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    for (const pairscreen::PairCountKernel& kernel : pairscreen::AvailablePairCountKernels()) {
      EXPECT_NE(result.out.find(std::string(kernel.name)), std::string::npos) << kernel.name;
    }
  }
  if (line.name == "Version") {
    EXPECT_EQ(result.out.rfind("pairscreen-mt ", 0), 0u) << result.out;
    EXPECT_EQ(LineCount(result.out), 1u) << result.out;
  }
}

const CommandLine kCommandLines[] = {
    {"Help", {"--help"}, 0},
    {"HelpAfterThreads", {"--threads", "2", "--help"}, 0},
    {"Version", {"--version"}, 0},
    {"ThreadsZero", {"--threads", "0"}, 2},
    {"ThreadsZeroJoined", {"--threads=0"}, 2},
    {"ThreadsNotANumber", {"--threads", "x"}, 2},
    {"ThreadsNegative", {"--threads", "-3"}, 2},
    {"ThreadsTrailingText", {"--threads", "4x"}, 2},
    {"ThreadsTooMany", {"--threads", "4097"}, 2},
    {"ThreadsWithoutValue", {"--threads"}, 2},
    {"KernelNonsense", {"--kernel", "nonsense"}, 2},
    {"KernelWithoutValue", {"--kernel"}, 2},
    {"UnknownOption", {"--fast"}, 2},
    {"StrayArgument", {"data1.txt"}, 2},
};

INSTANTIATE_TEST_SUITE_P(Options, MtCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& info) { return info.param.name; });

}  // namespace
