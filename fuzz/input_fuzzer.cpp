// libFuzzer target: the whole pairscreen run, in process, on fuzzed data files.
//
// The input bytes are cut at their first two 0xFF bytes into up to three data files,
// data1 .. data3, which filenamelist.txt names in order. The runs work in a private
// directory that the fuzzer moves into once at start-up; the console goes to /dev/null.
//
// Besides the sanitizers, every input is checked against an independent reading of the
// data format written here:
//  * the run completes exactly when the reading finds the data set well formed;
//  * a rejected data set fails with a one-line RunError that names the file (and line)
//    of the first fault the reading finds, and no result file is left behind;
//  * a completed run writes the same MarginalAssociation.txt and AssociationRecords.txt
//    as a run on the same samples written plainly ("%d %d ...\n") in one single file,
//    and a cputime.txt with the right n and p.
// Any disagreement aborts, so libFuzzer records the input.

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "driver/literal_engine.h"
#include "driver/run_sequence.h"

namespace {

// The pair screen is quadratic in the SNP count by design; a long first line would make
// a single input run for seconds without finding anything new, so inputs whose data
// files hold more than this many first-line tokens in all are skipped.
constexpr std::int64_t kMaxFirstLineTokens = 300;
constexpr std::size_t kMaxFiles = 3;

const char* const kResultFiles[] = {"MarginalAssociation.txt", "AssociationRecords.txt", "cputime.txt"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "input_fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void WriteWholeFile(const std::string& name, std::string_view content) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) Fail("cannot create " + name);
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
    Fail("cannot write " + name);
  }
  if (std::fclose(file) != 0) Fail("cannot close " + name);
}

std::optional<std::string> ReadWholeFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  std::fclose(file);
  return content;
}

void RemoveResultFiles() {
  for (const char* name : kResultFiles) ::unlink(name);
}

// The private working directory, made at start-up and removed at exit.
std::string& WorkDirectory() {
  static std::string directory;
  return directory;
}

void RemoveWorkDirectory() {
  std::error_code ignored;
  if (!WorkDirectory().empty()) std::filesystem::remove_all(WorkDirectory(), ignored);
}

// A path argument made absolute against the directory the fuzzer was started in.
std::string Absolute(const std::string& start, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : start + "/" + path;
}

// ---- An independent reading of the data format -------------------------------------

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && !IsSeparator(line[j])) ++j;
    tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// A signed decimal integer within int32: one optional sign, then one or more digits.
std::optional<std::int32_t> Integer(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (token.size() > 1 && token[0] == '0') token.remove_prefix(1);
  if (token.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  std::from_chars(token.data(), token.data() + token.size(), magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The lines a reader sees: each line feed ends one; bytes after the last line feed, if
// any, make a last line.
std::vector<std::string_view> Lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n') {
      lines.push_back(content.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < content.size()) lines.push_back(content.substr(start));
  return lines;
}

struct Row {
  std::int32_t phenotype = 0;
  std::vector<int> genotypes;
};

// The well-formed data set, or where its first fault lies ("data2:7: " or "data1: ").
struct Reading {
  bool wellFormed = false;
  std::string faultPrefix;
  std::int64_t n = 0;
  std::int64_t p = 0;
  std::vector<Row> samples;  // all SNPs of all files, row by row
};

std::optional<Row> ReadRow(std::string_view line, std::size_t expectedTokens) {
  const std::vector<std::string_view> tokens = Tokens(line);
  if (tokens.size() != expectedTokens) return std::nullopt;
  Row row;
  const auto phenotype = Integer(tokens[0]);
  if (!phenotype) return std::nullopt;
  row.phenotype = *phenotype;
  for (std::size_t t = 1; t < tokens.size(); ++t) {
    const auto genotype = Integer(tokens[t]);
    if (!genotype || *genotype < 0 || *genotype > 2) return std::nullopt;
    row.genotypes.push_back(*genotype);
  }
  return row;
}

Reading ReadDataSet(const std::vector<std::string_view>& files, const std::vector<std::string>& names) {
  Reading reading;
  auto fault = [&](std::size_t file, std::optional<std::int64_t> line) {
    reading.faultPrefix = names[file] + ":" + (line ? std::to_string(*line) + ":" : std::string()) + " ";
    return reading;
  };
  // The dimension scan, file by file.
  std::vector<std::size_t> width(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string_view first = files[f].substr(0, files[f].find('\n'));
    width[f] = Tokens(first).size();
    if (width[f] < 2) return fault(f, 1);
    if (f == 0) {
      for (const char c : files[0]) reading.n += c == '\n';
      if (reading.n == 0) return fault(0, std::nullopt);
    }
    reading.p += static_cast<std::int64_t>(width[f]) - 1;
  }
  // The rows: the first n of every file, the first file's phenotypes for all.
  reading.samples.resize(static_cast<std::size_t>(reading.n));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<std::string_view> lines = Lines(files[f]);
    for (std::int64_t r = 0; r < reading.n; ++r) {
      if (r >= static_cast<std::int64_t>(lines.size())) return fault(f, std::nullopt);
      const auto row = ReadRow(lines[r], width[f]);
      if (!row) return fault(f, r + 1);
      Row& sample = reading.samples[r];
      if (f == 0) {
        sample.phenotype = row->phenotype;
      } else if (row->phenotype != sample.phenotype) {
        return fault(f, r + 1);
      }
      sample.genotypes.insert(sample.genotypes.end(), row->genotypes.begin(), row->genotypes.end());
    }
  }
  reading.wellFormed = true;
  return reading;
}

std::string PlainDataFile(const Reading& reading) {
  std::string content;
  for (const Row& row : reading.samples) {
    content += std::to_string(row.phenotype);
    for (const int g : row.genotypes) {
      content += ' ';
      content += static_cast<char>('0' + g);
    }
    content += '\n';
  }
  return content;
}

// ---- Running the program ---------------------------------------------------------------

struct Outcome {
  bool completed = false;
  std::string error;  // the RunError line of a failed run
};

Outcome Run(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  WriteWholeFile("filenamelist.txt", list);
  RemoveResultFiles();
  Outcome outcome;
  try {
    pairscreen::LiteralEngine engine;
    pairscreen::RunScreen(engine);
    outcome.completed = true;
  } catch (const pairscreen::RunError& error) {
    outcome.error = error.what();
  } catch (const std::bad_alloc&) {
    // The inputs are a few kilobytes and the shapes are capped: storage can't run out.
    Fail("std::bad_alloc on a tiny data set");
  }
  std::fflush(stdout);
  return outcome;
}

struct Results {
  std::string marginal, records, summary;
};

Results ReadResults() {
  Results results;
  const auto marginal = ReadWholeFile(kResultFiles[0]);
  const auto records = ReadWholeFile(kResultFiles[1]);
  const auto summary = ReadWholeFile(kResultFiles[2]);
  if (!marginal || !records || !summary) Fail("a completed run left a result file missing");
  results.marginal = *marginal;
  results.records = *records;
  results.summary = *summary;
  return results;
}

void CheckSummary(const std::string& summary, const Reading& reading) {
  const std::string head =
      "n= " + std::to_string(reading.n) + ", p = " + std::to_string(reading.p) + ", cputime = ";
  const std::string tail = " seconds.";
  bool ok = summary.size() > head.size() + tail.size() && summary.compare(0, head.size(), head) == 0 &&
            summary.compare(summary.size() - tail.size(), tail.size(), tail) == 0;
  if (ok) {
    const std::string seconds = summary.substr(head.size(), summary.size() - head.size() - tail.size());
    ok = Integer(seconds).has_value();
  }
  if (!ok)
    Fail("cputime.txt is \"" + summary + "\", expected n = " + std::to_string(reading.n) +
         ", p = " + std::to_string(reading.p));
}

std::size_t CountLineFeeds(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n';
  return count;
}

}  // namespace

// Moves into the private working directory once, for good. libFuzzer opens the corpus
// directories and writes new inputs and crash artifacts relative to the working
// directory after this, so every path argument is made absolute first, and crash
// artifacts go to the start directory unless -artifact_prefix says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  char start[4096];
  if (::getcwd(start, sizeof start) == nullptr) Fail("cannot read the working directory");
  const char* const pathFlags[] = {
      "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=", "-merge_control_file="};
  bool artifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && !argument.empty() && argument[0] != '-') argument = Absolute(start, argument);
    for (const std::string flag : pathFlags) {
      if (argument.compare(0, flag.size(), flag) == 0) {
        argument = flag + Absolute(start, argument.substr(flag.size()));
        artifactPrefix = artifactPrefix || flag == "-artifact_prefix=";
      }
    }
    arguments.push_back(argument);
  }
  if (!artifactPrefix) arguments.push_back(std::string("-artifact_prefix=") + start + "/");
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

  char pattern[] = "/tmp/pairscreen-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) Fail("cannot make a work directory");
  WorkDirectory() = pattern;
  std::atexit(RemoveWorkDirectory);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("cannot silence the console");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Cut the bytes into the data files.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  std::size_t start = 0;
  while (files.size() + 1 < kMaxFiles) {
    const std::size_t cut = bytes.find('\xFF', start);
    if (cut == std::string_view::npos) break;
    files.push_back(bytes.substr(start, cut - start));
    start = cut + 1;
  }
  files.push_back(bytes.substr(start));

  std::int64_t firstLineTokens = 0;
  for (const std::string_view file : files) {
    firstLineTokens += static_cast<std::int64_t>(Tokens(file.substr(0, file.find('\n'))).size());
  }
  if (firstLineTokens > kMaxFirstLineTokens) return -1;  // not added to the corpus

  std::vector<std::string> names;
  for (std::size_t f = 0; f < files.size(); ++f) {
    names.push_back("data" + std::to_string(f + 1));
    WriteWholeFile(names.back(), files[f]);
  }

  const Reading reading = ReadDataSet(files, names);
  const Outcome outcome = Run(names);

  if (!reading.wellFormed) {
    if (outcome.completed) Fail("the run completed on a data set with a fault at " + reading.faultPrefix);
    if (outcome.error.find('\n') != std::string::npos || outcome.error.empty()) {
      Fail("the error is not one line: \"" + outcome.error + "\"");
    }
    if (outcome.error.compare(0, reading.faultPrefix.size(), reading.faultPrefix) != 0) {
      Fail("the error \"" + outcome.error + "\" does not begin with \"" + reading.faultPrefix + "\"");
    }
    for (const char* name : kResultFiles) {
      struct stat info;
      if (::lstat(name, &info) == 0) Fail(std::string("a rejected run created ") + name);
    }
    return 0;
  }

  if (!outcome.completed) Fail("a well-formed data set was rejected: " + outcome.error);
  const Results results = ReadResults();
  CheckSummary(results.summary, reading);
  if (CountLineFeeds(results.marginal) != static_cast<std::size_t>(reading.p)) {
    Fail("MarginalAssociation.txt does not hold one line per SNP");
  }

  // The same samples, written plainly in one file, must give the same results.
  const std::vector<std::string> plainNames = {"plain"};
  WriteWholeFile("plain", PlainDataFile(reading));
  const Outcome plain = Run(plainNames);
  if (!plain.completed) Fail("the plain copy of a well-formed data set was rejected: " + plain.error);
  const Results plainResults = ReadResults();
  if (plainResults.marginal != results.marginal)
    Fail("MarginalAssociation.txt differs from the plain copy's");
  if (plainResults.records != results.records) Fail("AssociationRecords.txt differs from the plain copy's");
  CheckSummary(plainResults.summary, reading);
  return 0;
}
