#pragma once
// The console log of a run: each line rendered once, here, into text and handed to a line
// sink (standard output and error, a list of lines, both), and the silent log.

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_log.h"

namespace pairscreen {

// Standard output for the log's lines; the error stream for notices beside it.
enum class ConsoleStream : std::uint8_t { kOutput = 0, kNotice = 1 };

struct ConsoleLine {
  ConsoleStream stream = ConsoleStream::kOutput;
  std::string text;  // without its line feed
  bool operator==(const ConsoleLine&) const = default;
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Write(const ConsoleLine& line) = 0;
  // Pushes what was written out; throws RunError when it could not be.
  virtual void Flush() {}
};

// Lines on standard output, notices on the error stream after what the output holds.
LineSink& StandardStreams();

// Keeps the lines, in order.
class KeptLines final : public LineSink {
 public:
  void Write(const ConsoleLine& line) override { lines_.push_back(line); }
  const std::vector<ConsoleLine>& lines() const { return lines_; }
  std::vector<ConsoleLine> TakeLines() { return std::move(lines_); }

 private:
  std::vector<ConsoleLine> lines_;
};

// Hands every line to two sinks.
class TeeLines final : public LineSink {
 public:
  TeeLines(LineSink& first, LineSink& second) : first_(first), second_(second) {}
  void Write(const ConsoleLine& line) override {
    first_.Write(line);
    second_.Write(line);
  }
  void Flush() override {
    first_.Flush();
    second_.Flush();
  }

 private:
  LineSink& first_;
  LineSink& second_;
};

class ConsoleRunLog final : public RunLog {
 public:
  // Which lines the log writes: all, or those of reading the data set and the thresholds
  // only (a shard's: the rows, the count and the seconds of one shard are not the run's).
  enum class Lines { kAll, kReading };
  explicit ConsoleRunLog(LineSink& sink = StandardStreams(), Lines lines = Lines::kAll)
      : sink_(sink), lines_(lines) {}

  void StartLoading() override;
  void ScanningFile(std::int32_t file, const std::string& name) override;
  void ScanSeconds(std::int32_t seconds) override;
  void SampleRows(std::int32_t n) override;
  void FileSnps(std::int32_t file, std::int32_t snps) override;
  void TotalSnps(std::int32_t p) override;
  void FirstDataFile(const std::string& name) override;
  void Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) override;
  void PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) override;
  void LoadingFile(std::int32_t file, const std::string& name) override;
  void LoadSeconds(std::int32_t seconds) override;
  void Thresholds(const RecordRule& rule) override;
  void RowScreened(std::int32_t a) override;
  void AssociationCount(std::int32_t count) override;
  void ScreenSeconds(std::int32_t seconds) override;
  void Notice(const std::string& line) override;
  void Flush() override { sink_.Flush(); }

 private:
  void Out(std::string text) { sink_.Write({ConsoleStream::kOutput, std::move(text)}); }
  bool screenLines() const { return lines_ == Lines::kAll; }

  LineSink& sink_;
  Lines lines_;
};

// Prints and formats nothing (benchmarks, MPI ranks other than the first).
class SilentRunLog final : public RunLog {
 public:
  void StartLoading() override {}
  void ScanningFile(std::int32_t, const std::string&) override {}
  void ScanSeconds(std::int32_t) override {}
  void SampleRows(std::int32_t) override {}
  void FileSnps(std::int32_t, std::int32_t) override {}
  void TotalSnps(std::int32_t) override {}
  void FirstDataFile(const std::string&) override {}
  void Census(std::int32_t, std::int32_t, std::int32_t) override {}
  void PlaneWords(std::int32_t, std::int32_t) override {}
  void LoadingFile(std::int32_t, const std::string&) override {}
  void LoadSeconds(std::int32_t) override {}
  void Thresholds(const RecordRule&) override {}
  void RowScreened(std::int32_t) override {}
  void AssociationCount(std::int32_t) override {}
  void ScreenSeconds(std::int32_t) override {}
  void Notice(const std::string&) override {}
  void Flush() override {}
};

}  // namespace pairscreen
