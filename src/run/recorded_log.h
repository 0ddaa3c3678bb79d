#pragma once
// The console lines of reading a data set, kept as calls so that the merge of shards can
// print them as one whole run prints them. The recording log passes the reading lines on
// to another log as they come, and keeps the lines of the screen (rows, the count, the
// seconds) to itself: those of one shard are not the run's.

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_log.h"
#include "exec/byte_codec.h"
#include "screen/record_rule.h"

namespace pairscreen {

struct LogCall {
  std::uint8_t kind;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  std::string text;
  RecordRule rule;
};

class RecordingRunLog final : public RunLog {
 public:
  explicit RecordingRunLog(RunLog& console) : console_(console) {}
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
  void RowScreened(std::int32_t) override {}
  void AssociationCount(std::int32_t) override {}
  void ScreenSeconds(std::int32_t) override {}
  void Notice(const std::string& line) override;
  void Flush() override { console_.Flush(); }

  const std::vector<LogCall>& calls() const { return calls_; }

 private:
  void Keep(std::uint8_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::string text = {},
            const RecordRule& rule = {}) {
    calls_.push_back({kind, a, b, c, std::move(text), rule});
  }

  RunLog& console_;
  std::vector<LogCall> calls_;
};

// Makes the kept calls again on `log`, in order.
void ReplayLog(const std::vector<LogCall>& calls, RunLog& log);

void EncodeLogCalls(ByteWriter& out, const std::vector<LogCall>& calls);
std::vector<LogCall> DecodeLogCalls(ByteReader& in);

}  // namespace pairscreen
