#pragma once
// The console log of a run: one method per kind of line, so that every line is written in
// one place. The console form prints them; a silent one (benchmarks, MPI ranks other than
// the first) prints nothing.

#include <cstdint>
#include <string>

namespace pairscreen {

struct RecordRule;

class RunLog {
 public:
  virtual ~RunLog() = default;
  virtual void StartLoading() = 0;
  virtual void ScanningFile(std::int32_t file, const std::string& name) = 0;
  virtual void ScanSeconds(std::int32_t seconds) = 0;
  virtual void SampleRows(std::int32_t n) = 0;
  virtual void FileSnps(std::int32_t file, std::int32_t snps) = 0;
  virtual void TotalSnps(std::int32_t p) = 0;
  virtual void FirstDataFile(const std::string& name) = 0;
  virtual void Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) = 0;
  virtual void PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) = 0;
  virtual void LoadingFile(std::int32_t file, const std::string& name) = 0;
  virtual void LoadSeconds(std::int32_t seconds) = 0;
  virtual void Thresholds(const RecordRule& rule) = 0;
  // After the pairs of first SNP a; the log shows every hundredth.
  virtual void RowScreened(std::int32_t a) = 0;
  virtual void AssociationCount(std::int32_t count) = 0;
  virtual void ScreenSeconds(std::int32_t seconds) = 0;
  // A line for the user beside the log (on the error stream), such as samples left out.
  virtual void Notice(const std::string& line) = 0;
  // Pushes what was logged out; a log that could not be written is a failed run.
  virtual void Flush() = 0;
};

}  // namespace pairscreen
