/*
 * Renders the events of a run as text lines and passes them to a line sink. A ConsoleRunLog method
 * builds its text, with Format where numbers or names go in, and Out tags it as ordinary output;
 * Notice tags its line for the error stream. The default sink writes through the C library's
 * buffered streams, so a failed write to standard output surfaces only in Flush, which has to be
 * called before the run can count as logged.
 */
#include "report/console_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run_error.h"
#include "report/run_log_file.h"
#include "screen/record_rule.h"

namespace pairscreen {
namespace {

// Rows between two progress lines.
constexpr std::int32_t kProgressPeriod = 100;

// printf into a string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Text of up to 511 characters fits here with its terminator. A longer one is formatted twice:
  // for 600 characters the first call returns 600, and the second prints into a string of exactly
  // that size, its terminator landing on the string's own.
  char text[512];
  const int length = std::snprintf(text, sizeof text, format, args...);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) return std::string(text, length);
  std::string longer(static_cast<std::size_t>(length), '\0');
  std::snprintf(longer.data(), longer.size() + 1, format, args...);
  return longer;
}

class StandardStreamSink final : public LineSink {
 public:
  void Write(const ConsoleLine& line) override {
    if (line.stream == ConsoleStream::kNotice) {
      // Standard output is buffered apart from the error stream, so earlier lines are pushed out
      // first; otherwise a notice could appear ahead of them on a shared terminal.
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", line.text.c_str());
      return;
    }
    // The results are not checked for each line: a failure sets the stream's error indicator,
    // which stays set until Flush tests it.
    std::fwrite(line.text.data(), 1, line.text.size(), stdout);
    std::fputc('\n', stdout);
  }
  void Flush() override {
    // A console log that could not be written is a failed run, not a quiet one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      throw RunError(std::string("error writing the console log to standard output: ") + std::strerror(errno));
    }
  }
};

}  // namespace

LineSink& StandardStreams() {
  // Built on the first call and kept until the program exits, so a log may hold the reference for
  // its whole life.
  static StandardStreamSink sink;
  return sink;
}

void ConsoleRunLog::StartLoading() { Out("start loading ..."); }

void ConsoleRunLog::ScanningFile(std::int32_t file, const std::string& name) {
  Out(Format("start getting data size of file %d: %s", file, name.c_str()));
}

void ConsoleRunLog::ScanSeconds(std::int32_t seconds) {
  Out(Format("cputime for getting data size: %d seconds.", seconds));
}

void ConsoleRunLog::SampleRows(std::int32_t n) { Out(Format("n = %d", n)); }

void ConsoleRunLog::FileSnps(std::int32_t file, std::int32_t snps) {
  Out(Format("DataSize %d-th file: p[%d] = %d ", file, file, snps));
}

void ConsoleRunLog::TotalSnps(std::int32_t p) { Out(Format("p = %d", p)); }

void ConsoleRunLog::FirstDataFile(const std::string& name) { Out(name); }

void ConsoleRunLog::Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) {
  Out(Format("total sample: %d (ncase = %d; nctrl = %d).", n, ncase, nctrl));
}

void ConsoleRunLog::PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) {
  Out(Format("nLongIntcase = %d; nLongIntctrl = %d.", nLongIntcase, nLongIntctrl));
}

void ConsoleRunLog::LoadingFile(std::int32_t file, const std::string& name) {
  Out(Format("Loading data in file %d: %s", file, name.c_str()));
}

void ConsoleRunLog::LoadSeconds(std::int32_t seconds) { Out(Format("cputime for loading data: %d seconds", seconds)); }

void ConsoleRunLog::Thresholds(const RecordRule& rule) {
  // One form is logged: a fixed p-value first, then the per-pair rule, whose value is given as a
  // formula, and the two chi-square thresholds only when neither applies.
  if (rule.usesPValues()) {
    Out(Format("The p-value threshold: %.10g", rule.pThreshold));
    return;
  }
  if (rule.pValueForPairs) {
    Out("The p-value threshold: 0.05 / pairs tested");
    return;
  }
  Out("The chisquare threshold of partial association:  " + ThresholdText(rule.partialThreshold));
  Out("The chisquare threshold of full association:  " + ThresholdText(rule.fullThreshold));
}

void ConsoleRunLog::RowScreened(std::int32_t a) {
  // The row index counts from 0, so a = 99 logs 100 SNPs and the next line comes at a = 199.
  if (screenLines() && (a + 1) % kProgressPeriod == 0) Out(Format("have processed %d SNPs.", a + 1));
}

void ConsoleRunLog::AssociationCount(std::int32_t count) {
  if (screenLines()) Out(Format("AssociationCount = %d ", count));
}

void ConsoleRunLog::ScreenSeconds(std::int32_t seconds) {
  if (screenLines()) Out(Format("cputime: %d", seconds));
}

// Goes round the screenLines test, so a log limited to the reading lines still passes notices on.
void ConsoleRunLog::Notice(const std::string& line) { sink_.Write({ConsoleStream::kNotice, line}); }

}  // namespace pairscreen
