// libFuzzer target: the literal parts against the fast parts, in process, on one fuzzed
// data set.
//
// The input bytes decode to up to three data files as fuzz_scratch.h says. Each data set
// runs three times: the streaming reader with literal counting on 1 thread (pairscreen's
// parts), then the parallel reader with fast counting on 1 and on 3 threads (pairscreen-mt's
// parts). The parallel reader's smallest chunk is lowered to one byte, so that files of a
// few lines are split into several chunks as large files are in real runs.
//
// The three runs must agree on every console line (seconds masked), on the error line
// (the RunError message, or none), and on every result file byte for byte (the seconds
// of cputime.txt masked). Any difference traps, so libFuzzer records the input.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.h"
#include "formats/text/parallel_reader.h"
#include "fuzz_scratch.h"
#include "report/console_log.h"
#include "run_parts.h"

namespace {

using pairscreen::fuzz::Fail;
using pairscreen::fuzz::Parts;

constexpr const char* kMaskedSeconds = "<seconds>";

// A console line as the comparison sees it: notices marked, every seconds figure masked,
// since the timings of two runs differ.
std::string Masked(const pairscreen::ConsoleLine& line) {
  if (line.stream == pairscreen::ConsoleStream::kNotice) return "notice: " + line.text;
  static const std::regex seconds(R"(^(cputime for getting data size: |cputime for loading data: |cputime: )[0-9]+)");
  return std::regex_replace(line.text, seconds, std::string("$1") + kMaskedSeconds);
}

// The figure between "cputime = " and " seconds." masked; other text kept as it is.
std::string MaskSummarySeconds(std::string summary) {
  const std::string head = "cputime = ";
  const std::size_t start = summary.find(head);
  if (start == std::string::npos) return summary;
  const std::size_t figure = start + head.size();
  const std::size_t end = summary.find(' ', figure);
  return summary.replace(figure, end == std::string::npos ? std::string::npos : end - figure, kMaskedSeconds);
}

struct RunRecord {
  std::string parts;  // which parts ran, for the failure message
  std::vector<std::string> console;
  std::optional<std::string> error;  // the RunError message of a failed run
  std::optional<std::string> results[std::size(pairscreen::fuzz::kResultFiles)];  // absent: not written
};

RunRecord Run(Parts parts, int threads) {
  RunRecord record;
  record.parts = std::string(parts == Parts::kLiteral ? "literal" : "fast") + " parts on " +
                 std::to_string(threads) + (threads == 1 ? " thread" : " threads");
  pairscreen::fuzz::RemoveResultFiles();
  pairscreen::KeptLines lines;
  pairscreen::ConsoleRunLog log(lines);
  try {
    pairscreen::fuzz::RunWithParts(parts, threads, log);
  } catch (const pairscreen::RunError& error) {
    record.error = error.what();
  } catch (const std::bad_alloc&) {
    // The inputs are a few kilobytes and the shapes are capped: storage can't run out.
    Fail(record.parts + ": std::bad_alloc on a tiny data set");
  } catch (const std::exception& error) {
    Fail(record.parts + ": an exception that is not a RunError: " + error.what());
  }
  for (const pairscreen::ConsoleLine& line : lines.lines()) record.console.push_back(Masked(line));
  for (std::size_t f = 0; f < std::size(pairscreen::fuzz::kResultFiles); ++f) {
    record.results[f] = pairscreen::fuzz::ReadWholeFile(pairscreen::fuzz::kResultFiles[f]);
  }
  if (record.results[2]) record.results[2] = MaskSummarySeconds(*record.results[2]);
  return record;
}

std::string Shown(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : std::string("(none)");
}

// The first byte at which two texts differ, with a little context from each.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

void Compare(const RunRecord& reference, const RunRecord& other) {
  const std::string who = other.parts + " against " + reference.parts + ": ";
  const std::size_t lines = std::max(reference.console.size(), other.console.size());
  for (std::size_t i = 0; i < lines; ++i) {
    const std::optional<std::string> a =
        i < reference.console.size() ? std::optional<std::string>(reference.console[i]) : std::nullopt;
    const std::optional<std::string> b =
        i < other.console.size() ? std::optional<std::string>(other.console[i]) : std::nullopt;
    if (a != b) Fail(who + "console line " + std::to_string(i + 1) + " is " + Shown(b) + ", not " + Shown(a));
  }
  if (reference.error != other.error) Fail(who + "the error is " + Shown(other.error) + ", not " + Shown(reference.error));
  for (std::size_t f = 0; f < std::size(pairscreen::fuzz::kResultFiles); ++f) {
    const std::optional<std::string>& a = reference.results[f];
    const std::optional<std::string>& b = other.results[f];
    const std::string name = pairscreen::fuzz::kResultFiles[f];
    if (a.has_value() != b.has_value()) Fail(who + name + (b ? " was written" : " is missing"));
    if (a && *a != *b) Fail(who + name + " differs " + FirstDifference(*a, *b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  pairscreen::fuzz::EnterScratchDirectory(argc, argv);
  pairscreen::SetMinimumChunkBytesForTesting(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> files =
      pairscreen::fuzz::CutIntoDataFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pairscreen::fuzz::SmallEnough(files)) return -1;  // not added to the corpus
  pairscreen::fuzz::WriteDataFiles(files);

  const RunRecord literal = Run(Parts::kLiteral, 1);
  Compare(literal, Run(Parts::kFast, 1));
  Compare(literal, Run(Parts::kFast, 3));
  return 0;
}
