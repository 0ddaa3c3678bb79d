#pragma once
// The console log of a run whose console is not the specified one (a PLINK fileset): every
// line as the console log prints it, but the "have processed" lines at most about twenty
// times in a run, evenly spread, instead of once per hundred SNPs.

#include "core/run_log.h"

namespace pairscreen {

class SparseProgressLog final : public RunLog {
 public:
  // thin: false passes every line on (the text format's console is the specified one).
  SparseProgressLog(RunLog& inner, bool thin) : inner_(inner), thin_(thin) {}
  // The run's SNPs, for a log that is not told them by TotalSnps (a merge's screen lines).
  void ForSnps(std::int32_t p);
  void StartLoading() override { inner_.StartLoading(); }
  void ScanningFile(std::int32_t file, const std::string& name) override { inner_.ScanningFile(file, name); }
  void ScanSeconds(std::int32_t seconds) override { inner_.ScanSeconds(seconds); }
  void SampleRows(std::int32_t n) override { inner_.SampleRows(n); }
  void FileSnps(std::int32_t file, std::int32_t snps) override { inner_.FileSnps(file, snps); }
  void TotalSnps(std::int32_t p) override;
  void FirstDataFile(const std::string& name) override { inner_.FirstDataFile(name); }
  void Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) override { inner_.Census(n, ncase, nctrl); }
  void PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) override {
    inner_.PlaneWords(nLongIntcase, nLongIntctrl);
  }
  void LoadingFile(std::int32_t file, const std::string& name) override { inner_.LoadingFile(file, name); }
  void LoadSeconds(std::int32_t seconds) override { inner_.LoadSeconds(seconds); }
  void Thresholds(const RecordRule& rule) override { inner_.Thresholds(rule); }
  void RowScreened(std::int32_t a) override;
  void AssociationCount(std::int32_t count) override { inner_.AssociationCount(count); }
  void ScreenSeconds(std::int32_t seconds) override { inner_.ScreenSeconds(seconds); }
  void Notice(const std::string& line) override { inner_.Notice(line); }
  void Flush() override { inner_.Flush(); }

  // The most "have processed" lines a run prints.
  static constexpr std::int32_t kMostProgressLines = 20;

 private:
  RunLog& inner_;
  bool thin_;
  std::int32_t stride_ = 1;  // every stride_-th hundred is shown
};

}  // namespace pairscreen
