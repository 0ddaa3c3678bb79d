#pragma once
// What the shard, MPI and checkpoint suites share: data sets to screen, one whole
// pairscreen-mt run as the expected files, and a directory's results with the seconds
// (and the run log's command line and thread count) masked, so that runs split in other
// ways compare byte for byte.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "generated_data.h"
#include "test_support.h"

namespace share_testing {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

// A data set written into a directory, and the options every run of it takes.
struct DataSetCase {
  std::string name;
  void (*make)(const fs::path& dir);
  std::vector<std::string> options;
};

inline void Example(const fs::path& dir) { testing_support::CopyExampleDataSet(dir); }
inline void GeneratedText(const fs::path& dir) {
  testing_support::MakeDataSet(dir, {"--samples", "500", "--snps", "1100", "--files", "3", "--planted", "4",
                                     "--planted-effect", "0.4", "--seed", "11"});
}
inline void BedWithMissingCalls(const fs::path& dir) {
  testing_support::MakeDataSet(dir, {"--format", "bed", "--samples", "700", "--snps", "1300", "--missing", "0.05",
                                     "--planted", "4", "--planted-effect", "0.4", "--seed", "12"});
}

// The same kind of data as a bgzipped, indexed VCF with a phenotype table.
inline void VcfWithMissingCalls(const fs::path& dir) {
  testing_support::MakeDataSet(dir, {"--format", "vcf", "--samples", "700", "--snps", "1300", "--missing", "0.05",
                                     "--planted", "4", "--planted-effect", "0.4", "--seed", "12"});
}

// The fileset with ID lists beside it: set A every 13th SNP (100 SNPs), set B the SNPs
// 200 .. 499 and every 26th (half of A), for scans of pairs. The SNPs are 1 bp apart.
inline void BedWithSets(const fs::path& dir) {
  BedWithMissingCalls(dir);
  std::string a, b;
  for (int s = 0; s < 1300; ++s) {
    if (s % 13 == 0) a += "snp" + std::to_string(s) + "\n";
    if ((s >= 200 && s < 500) || s % 26 == 0) b += "snp" + std::to_string(s) + "\n";
  }
  testing_support::WriteFile(dir / "a.txt", a);
  testing_support::WriteFile(dir / "b.txt", b);
}

// Scans of pairs other than all: a triangle, a rectangle with a gap, a set against all.
inline std::vector<DataSetCase> ScanCases() {
  return {
      {"BedSetTriangle", BedWithSets, {"--bfile", "data", "--out", "t", "--set-a", "a.txt", "--p-threshold", "0.01", "--top", "30"}},
      {"BedSetRectangleGap", BedWithSets,
       {"--bfile", "data", "--out", "t", "--set-a", "a.txt", "--set-b", "b.txt", "--gap", "0.15", "--top", "30",
        "--report"}},
      {"BedSetAgainstAll", BedWithSets,
       {"--bfile", "data", "--out", "t", "--set-a", "a.txt", "--set-b", "all", "--interaction", "--top", "30"}},
  };
}

inline std::vector<DataSetCase> DataSetCases() {
  return {
      {"ExampleSpecifiedFiles", Example, {}},
      {"ExampleTables", Example, {"--out", "t", "--top", "12"}},
      {"GeneratedText", GeneratedText, {"--out", "t", "--top", "30"}},
      {"BedWithMissingCalls", BedWithMissingCalls, {"--bfile", "data", "--out", "t", "--top", "30"}},
      {"GeneratedTextReport", GeneratedText, {"--out", "t", "--report"}},
      {"GeneratedTextInteraction", GeneratedText, {"--out", "t", "--interaction", "--top", "30", "--top-interaction", "25"}},
      // A share with missing calls screens a subset store: its list by the interaction too.
      {"BedInteraction", BedWithMissingCalls,
       {"--bfile", "data", "--out", "t", "--interaction", "--interaction-p", "1e-4", "--top-interaction", "20"}},
      {"VcfWithMissingCalls", VcfWithMissingCalls,
       {"--vcf", "data.vcf.gz", "--pheno", "data.pheno", "--pheno-name", "PHENO", "--out", "t", "--top", "30"}},
      // The page's interaction QQ plot: its sample and its first-ranked list beyond the 25.
      {"GeneratedTextInteractionReport", GeneratedText,
       {"--out", "t", "--interaction", "--top-interaction", "25", "--report"}},
  };
}

// The covariate fixture (tests/fixtures/covar: 262 samples, 2 of them without a
// phenotype, 10 SNPs), and runs that follow its hits up: in table mode with pairs beyond
// the records, and with the default rule (the specified files too).
inline void CovarFixture(const fs::path& dir) {
  for (const char* name : {"covar.bed", "covar.bim", "covar.fam", "covariates.txt"}) {
    fs::copy_file(fs::path(FIXTURES_DIR) / "covar" / name, dir / name);
  }
}

// Its genotypes as the VCF written by R and bcftools (tests/fixtures/vcf).
inline void CovarVcfFixture(const fs::path& dir) {
  for (const char* name : {"covar.vcf.gz", "covar.vcf.gz.tbi", "covar.pheno"}) {
    fs::copy_file(fs::path(FIXTURES_DIR) / "vcf" / name, dir / name);
  }
  fs::copy_file(fs::path(FIXTURES_DIR) / "covar" / "covariates.txt", dir / "covariates.txt");
}

inline std::vector<DataSetCase> CovariateCases() {
  return {
      {"CovarTables", CovarFixture,
       {"--bfile", "covar", "--covar", "covariates.txt", "--out", "t", "--partial-threshold", "10",
        "--follow-up-threshold", "0.5"}},
      {"CovarDefaults", CovarFixture, {"--bfile", "covar", "--covar", "covariates.txt", "--out", "t"}},
      // Only the 5 asked for are followed up, of the 45 the page's list keeps.
      {"CovarInteractionReport", CovarFixture,
       {"--bfile", "covar", "--covar", "covariates.txt", "--out", "t", "--interaction", "--top-interaction", "5",
        "--report", "--partial-threshold", "10"}},
      {"CovarVcf", CovarVcfFixture,
       {"--vcf", "covar.vcf.gz", "--id-delim", "_", "--pheno", "covar.pheno", "--pheno-name", "PHENO", "--covar",
        "covariates.txt", "--out", "t", "--partial-threshold", "10", "--follow-up-threshold", "0.5"}},
  };
}

inline std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Run-log lines that differ between equal runs.
inline std::string MaskRunLog(const std::string& log) {
  std::string masked;
  for (const std::string& line : testing_support::SplitLines(log)) {
    if (line.rfind("seconds ", 0) == 0 || line.rfind("command line:", 0) == 0 || line.rfind("threads:", 0) == 0 ||
        line.rfind("ranks:", 0) == 0 || line.rfind("resumed from ", 0) == 0) {
      continue;
    }
    // The MPI program's log names it: the rest of the line is the version both share.
    if (line.rfind("pairscreen-mpi ", 0) == 0) {
      masked += "pairscreen-mt " + line.substr(std::string("pairscreen-mpi ").size()) + "\n";
      continue;
    }
    masked += line + "\n";
  }
  return masked;
}

// The report page without its table of the run (run time, command line).
inline std::string MaskReportPage(const std::string& page) {
  static const std::regex run(R"(<table id="run">[\s\S]*?</table>)");
  return std::regex_replace(page, run, "<table id=\"run\"></table>");
}

// Every file of the directory that is not an input, a shard file, a checkpoint or a
// temporary, masked;
// "console" holds the masked console log.
inline std::map<std::string, std::string> Results(const fs::path& dir, const std::set<std::string>& inputs,
                                                  const std::string& console) {
  std::map<std::string, std::string> results;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) || name.find(".shard-") != std::string::npos || name.rfind("ckpt", 0) == 0) continue;
    // What a killed run leaves: a temporary that was never renamed into place.
    if (name.find(".tmp-") != std::string::npos) continue;
    std::string content = ReadFile(entry.path());
    if (name == testing_support::kSummaryFile) content = testing_support::MaskSummarySeconds(content);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) content = MaskRunLog(content);
    if (name.size() > 12 && name.compare(name.size() - 12, 12, ".report.html") == 0) content = MaskReportPage(content);
    results[name] = content;
  }
  results["console"] = testing_support::MaskSeconds(console);
  return results;
}

// A merged run's results without the notes its log starts with (the shards it merged and
// their command line), which one whole run does not have; empty when a note is missing.
inline std::map<std::string, std::string> WithoutMergeNotes(std::map<std::string, std::string> results,
                                                           const std::string& log) {
  std::string kept;
  int notes = 0;
  for (const std::string& line : testing_support::SplitLines(results[log])) {
    const bool note = line.rfind("merge of ", 0) == 0 || line.rfind("shards' command line: ", 0) == 0;
    notes += note ? 1 : 0;
    if (!note) kept += line + "\n";
  }
  if (notes != 2) return {};
  results[log] = kept;
  return results;
}

inline std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A directory with the data set, and the names of its inputs.
struct Workspace {
  ScratchDir dir;
  std::set<std::string> inputs;
  explicit Workspace(const DataSetCase& data) {
    data.make(dir.path());
    inputs = NamesIn(dir.path());
  }
};

// The results of one whole pairscreen-mt run of the data set.
inline std::map<std::string, std::string> WholeRun(const DataSetCase& data, int threads = 4) {
  Workspace space(data);
  const RunResult run =
      RunProgram(PAIRSCREEN_MT_BIN, space.dir.path(), With(data.options, {"--threads", std::to_string(threads)}));
  if (run.exitStatus != 0) throw std::runtime_error("the whole run failed: " + run.err);
  return Results(space.dir.path(), space.inputs, run.out);
}

}  // namespace share_testing

namespace share_testing {

// mpirun's path, or empty when it is not on PATH.
inline std::string FindMpirun() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "mpirun";
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// mpirun's arguments for `ranks` ranks of pairscreen-mpi on this machine.
inline std::vector<std::string> MpirunArguments(int ranks, const std::string& program,
                                                const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"--oversubscribe", "-np", std::to_string(ranks)};
  if (::geteuid() == 0) arguments.insert(arguments.begin(), "--allow-run-as-root");
  arguments.push_back(program);
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

}  // namespace share_testing
