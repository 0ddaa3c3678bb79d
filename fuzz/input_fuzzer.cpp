// libFuzzer target: the whole pairscreen run, in process, on fuzzed data files.
//
// The input bytes decode to up to three data files as fuzz_scratch.h says; the runs use
// the literal parts (the streaming reader and literal counting, as pairscreen does) in a
// private directory that the fuzzer moves into once at start-up; the console goes to
// /dev/null.
//
// Besides the sanitizers, every input is checked against an independent reading of the
// data format written here:
//  * the run completes exactly when the reading finds the data set well formed;
//  * a rejected data set fails with a one-line RunError that names the file (and line)
//    of the first fault the reading finds, and no result file is left behind;
//  * a completed run writes the same MarginalAssociation.txt and AssociationRecords.txt
//    as a run on the same samples written plainly ("%d %d ...\n") in one single file,
//    and a cputime.txt with the right n and p.
// Any disagreement traps, so libFuzzer records the input.

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.h"
#include "fuzz_scratch.h"
#include "report/console_log.h"
#include "run_parts.h"

namespace {

using pairscreen::fuzz::Fail;
using pairscreen::fuzz::kResultFiles;
using pairscreen::fuzz::ReadWholeFile;
using pairscreen::fuzz::Tokens;

// ---- An independent reading of the data format -------------------------------------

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
  pairscreen::fuzz::WriteFileList(names);
  pairscreen::fuzz::RemoveResultFiles();
  Outcome outcome;
  try {
    pairscreen::ConsoleRunLog log;
    pairscreen::fuzz::RunWithParts(pairscreen::fuzz::Parts::kLiteral, 1, log);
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  pairscreen::fuzz::EnterScratchDirectory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> files =
      pairscreen::fuzz::CutIntoDataFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pairscreen::fuzz::SmallEnough(files)) return -1;  // not added to the corpus
  const std::vector<std::string> names = pairscreen::fuzz::WriteDataFiles(files);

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
  pairscreen::fuzz::WriteWholeFile("plain", PlainDataFile(reading));
  const Outcome plain = Run(plainNames);
  if (!plain.completed) Fail("the plain copy of a well-formed data set was rejected: " + plain.error);
  const Results plainResults = ReadResults();
  if (plainResults.marginal != results.marginal)
    Fail("MarginalAssociation.txt differs from the plain copy's");
  if (plainResults.records != results.records) Fail("AssociationRecords.txt differs from the plain copy's");
  CheckSummary(plainResults.summary, reading);
  return 0;
}
