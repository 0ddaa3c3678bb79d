// The mistakes users make with pairscreen-mt, each with the one line that points at it. Every
// case runs in a copy of the bundled fileset and must print exactly that line, exit with its
// status, print no console line (the mistake is found before the run starts) and write nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "input_cases.h"
#include "test_support.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::WriteFile;

namespace fs = std::filesystem;

const fs::path kFileset = fs::path(EXAMPLES_DIR) / "plink";

// A table of the bundled .fam's samples, one line each from line(fields of the .fam line).
std::string SampleTable(const std::string& header, const std::function<std::string(const std::vector<std::string>&)>& line) {
  return testing_support::TableOfRows(header, ReadFile(kFileset / "study.fam"), line);
}

struct Mistake {
  std::string name;
  std::vector<std::string> arguments;
  std::function<void(const fs::path&)> write;  // extra files in the working directory
  int exitStatus;
  std::string line;  // the whole error line, without its line feed
  // The reading lines of the console come first: the fault is found as the fileset's shape
  // is read, before its genotypes are.
  bool whileReading = false;
};

std::string Usage(const std::string& what) { return "pairscreen-mt: " + what + " (see pairscreen-mt --help)"; }

std::vector<Mistake> Mistakes() {
  const auto none = [](const fs::path&) {};
  const auto removeList = [](const fs::path& dir) { fs::remove(dir / "filenamelist.txt"); };
  const auto otherIds = [](const fs::path& dir) {
    WriteFile(dir / "pheno.txt", SampleTable("FID IID T2D", [](const std::vector<std::string>& f) {
                return "x" + f[0] + " " + f[1] + " " + f[5];
              }));
  };
  const auto covarOfOtherIids = [](const fs::path& dir) {
    WriteFile(dir / "c.txt", SampleTable("IID\tAGE", [](const std::vector<std::string>& f) { return "s-" + f[1] + "\t40"; }));
  };
  const auto strataOfOtherIds = [](const fs::path& dir) {
    WriteFile(dir / "strata.txt", SampleTable("FID IID SITE", [](const std::vector<std::string>& f) {
                return f[0] + " s-" + f[1] + " a";
              }));
  };
  const auto constantCovariate = [](const fs::path& dir) {
    WriteFile(dir / "c.txt", SampleTable("#FID IID AGE", [](const std::vector<std::string>& f) {
                return f[0] + " " + f[1] + " 40";
              }));
  };
  const std::vector<std::string> base = {"--out", "o"};
  const auto with = [&base](std::vector<std::string> extra) {
    extra.insert(extra.end(), base.begin(), base.end());
    return extra;
  };
  return {
      {"BfileWithBedExtension", with({"--bfile", "study.bed"}), none, 2,
       Usage("--bfile takes the fileset's prefix, without .bed: --bfile study")},
      {"BfileWithFamExtension", with({"--bfile", "study.fam"}), none, 2,
       Usage("--bfile takes the fileset's prefix, without .fam: --bfile study")},
      {"BfileWithBimExtension", with({"--bfile", "study.bim"}), none, 2,
       Usage("--bfile takes the fileset's prefix, without .bim: --bfile study")},
      {"NoInputOption", base, removeList, 1, testing_support::kMtNoInputLine},
      {"MistypedOptionWithValue", with({"--bfile", "study", "--tpo", "5"}), none, 2,
       Usage("unknown option --tpo 5; did you mean --top?")},
      {"MistypedOptionWithEquals", with({"--bfile", "study", "--threds=4"}), none, 2,
       Usage("unknown option --threds=4; did you mean --threads?")},
      {"MistypedOptionAfterAFlag", with({"--bfile", "study", "--report", "--tpo", "5"}), none, 2,
       Usage("unknown option --tpo 5; did you mean --top?")},
      {"MistypedOptionWithNegativeValue", with({"--bfile", "study", "--partial-treshold", "-1"}), none, 2,
       Usage("unknown option --partial-treshold -1; did you mean --partial-threshold?")},
      {"UnknownOptionNothingNear", with({"--bfile", "study", "--frobnicate"}), none, 2,
       Usage("unknown option --frobnicate")},
      {"PhenotypeIdsMatchNoSample", with({"--bfile", "study", "--pheno", "pheno.txt", "--pheno-name", "T2D"}), otherIds,
       1,
       "pheno.txt: the IDs do not match: none of its 600 IDs is a sample of study.fam (for example 'xfam1 id1' here, "
       "'fam1 id1' in study.fam; matched by FID and IID)",
       true},
      {"StrataIdsMatchNoSample", with({"--bfile", "study", "--strata", "strata.txt", "--strata-name", "SITE"}),
       strataOfOtherIds, 1,
       "strata.txt: the IDs do not match: none of its 600 IDs is a sample of study.fam (for example 'fam1 s-id1' "
       "here, 'fam1 id1' in study.fam; matched by FID and IID)",
       true},
      {"CaseOneControlZeroOfAFilesetOfTwoAndOne", with({"--bfile", "study", "--1"}), none, 1,
       "study.fam: no control (phenotype 0) left; 308 of 600 samples left out for a missing phenotype (coded 2 "
       "case, 1 control? leave out --1)",
       true},
      {"CovariateIidsMatchNoSample", with({"--bfile", "study", "--covar", "c.txt"}), covarOfOtherIids, 1,
       "c.txt: no sample left for the follow-up: the IDs do not match: none of its 600 IDs is a sample of study.fam "
       "(for example 's-id1' here, 'id1' in study.fam; matched by IID); of the 600 analysed samples, 600 have no "
       "line in the file",
       true},
      {"ConstantCovariateBeforeTheScreen", with({"--bfile", "study", "--covar", "c.txt"}), constantCovariate, 1,
       "c.txt: covariate AGE is constant over the 600 samples with every covariate", true},
  };
}

class MistakeTest : public ::testing::TestWithParam<Mistake> {};

TEST_P(MistakeTest, OneLinePointsAtIt) {
  const Mistake& mistake = GetParam();
  ScratchDir dir;
  for (const char* name : {"study.bed", "study.bim", "study.fam"}) fs::copy_file(kFileset / name, dir / name);
  WriteFile(dir / "filenamelist.txt", "data1.txt\n");  // a text data set would be found here
  mistake.write(dir.path());
  const auto before = DirectorySnapshot(dir.path());
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), mistake.arguments);
  EXPECT_EQ(run.exitStatus, mistake.exitStatus);
  EXPECT_EQ(run.err, mistake.line + "\n");
  if (mistake.whileReading) {
    EXPECT_EQ(run.out.rfind("start loading ...\n", 0), 0u) << run.out;
    // Found from the .fam and the table alone: the genotypes are not read, nor screened.
    EXPECT_EQ(run.out.find("Loading data in file"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.out, "") << "the mistake is found before the run prints anything";
  }
  EXPECT_EQ(DirectorySnapshot(dir.path()), before) << "a refused run wrote a file";
}

void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

INSTANTIATE_TEST_SUITE_P(Mistakes, MistakeTest, ::testing::ValuesIn(Mistakes()),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return info.param.name; });

}  // namespace
