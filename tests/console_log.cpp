/*
 * Builds the text a run is expected to print for a data set of a given shape, stopping after a
 * chosen line. ConsoleLogThrough walks the lines in printing order and passes each to a LogWriter,
 * which collects the text and reports when the wanted end is reached, so the function can return
 * at once. Lines at which no run can be asked to end go through Fill instead. Seconds are written
 * as a fixed "S", so real output must be masked before it is compared.
 */
#include "console_log.h"

#include <stdexcept>

namespace testing_support {

namespace {

// Rounds up to whole 64-bit words: 64 samples take 1, 65 take 2, none take 0.
int Words(int samples) { return (samples + 63) / 64; }

// Collects lines until the one that ends the log.
class LogWriter {
 public:
  LogWriter(LogEnd end, int file) : end_(end), file_(file) {}
  // Appends the line; true when it is the last one wanted.
  bool Line(const std::string& text, LogEnd kind, int file = 0) {
    // Appended before the comparison, so the ending line is itself part of the log.
    log_ += text + "\n";
    return kind == end_ && file == file_;
  }
  // Appends a line that never ends the log.
  void Fill(const std::string& text) { log_ += text + "\n"; }
  const std::string& log() const { return log_; }

 private:
  LogEnd end_;
  int file_;
  std::string log_;
};

}  // namespace

std::string ConsoleLogThrough(const ConsoleShape& shape, LogEnd end, int file) {
  const int files = static_cast<int>(shape.files.size());
  // Unnumbered lines are reported with file 0, so a file number passed along with such an end has
  // to be cleared or the end would never match.
  if (end != LogEnd::kScanLine && end != LogEnd::kDataSizeLine && end != LogEnd::kLoadLine) file = 0;
  LogWriter w(end, file);
  if (end == LogEnd::kNothing) return w.log();
  if (w.Line("start loading ...", LogEnd::kStart)) return w.log();
  for (int f = 1; f <= files; ++f) {
    if (w.Line("start getting data size of file " + std::to_string(f) + ": " + shape.files[f - 1],
               LogEnd::kScanLine, f)) {
      return w.log();
    }
  }
  w.Fill("cputime for getting data size: S seconds.");
  w.Fill("n = " + std::to_string(shape.n));
  int p = 0;
  for (int f = 1; f <= static_cast<int>(shape.snps.size()); ++f) {
    p += shape.snps[f - 1];
    if (w.Line("DataSize " + std::to_string(f) + "-th file: p[" + std::to_string(f) +
                   "] = " + std::to_string(shape.snps[f - 1]) + " ",
               LogEnd::kDataSizeLine, f)) {
      return w.log();
    }
  }
  w.Fill("p = " + std::to_string(p));
  // An empty file list makes at() throw std::out_of_range here.
  if (w.Line(shape.files.at(0), LogEnd::kFirstName)) return w.log();
  w.Fill("total sample: " + std::to_string(shape.n) + " (ncase = " + std::to_string(shape.ncase) +
         "; nctrl = " + std::to_string(shape.nctrl) + ").");
  w.Fill("nLongIntcase = " + std::to_string(Words(shape.ncase)) +
         "; nLongIntctrl = " + std::to_string(Words(shape.nctrl)) + ".");
  for (int f = 1; f <= files; ++f) {
    if (w.Line("Loading data in file " + std::to_string(f) + ": " + shape.files[f - 1], LogEnd::kLoadLine, f)) {
      return w.log();
    }
  }
  if (w.Line("cputime for loading data: S seconds", LogEnd::kLoaded)) return w.log();
  w.Fill("The chisquare threshold of partial association:  40.0");
  w.Fill("The chisquare threshold of full association:  60.0");
  // One progress line per hundred SNPs taken as the first of a pair.
  for (int done = 100; done <= p - 1; done += 100) {
    w.Fill("have processed " + std::to_string(done) + " SNPs.");
  }
  if (w.Line("AssociationCount = " + std::to_string(shape.associations) + " ", LogEnd::kCounted)) {
    return w.log();
  }
  if (w.Line("cputime: S", LogEnd::kComplete)) return w.log();
  // Reached when a numbered end names a file the shape does not have, such as file 3 of two, or
  // the default 0.
  throw std::logic_error("the log has no line where it was asked to end");
}

std::string CompleteConsoleLog(const ConsoleShape& shape) { return ConsoleLogThrough(shape, LogEnd::kComplete); }

}  // namespace testing_support
