#pragma once
// The console log on standard output, line for line, and the silent log.

#include "core/run_log.h"

namespace pairscreen {

class ConsoleRunLog final : public RunLog {
 public:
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
  void Flush() override;
};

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
