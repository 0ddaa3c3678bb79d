/*
 * Passes each reading line on to the console log and keeps it as a LogCall, so that the same lines
 * can be printed again elsewhere. The kept calls can be encoded to bytes, decoded and replayed in
 * order on another log. The kind number ties the steps together: it is set when a call is kept,
 * checked when it is decoded and picks the method when it is replayed.
 */
#include "run/recorded_log.h"

namespace pairscreen {
namespace {

// These numbers are written into the encoded bytes, so moving or inserting a kind changes what
// bytes already written mean. kKinds stays last, as the bound that decoding checks against.
enum Kind : std::uint8_t {
  kStartLoading,
  kScanningFile,
  kScanSeconds,
  kSampleRows,
  kFileSnps,
  kTotalSnps,
  kFirstDataFile,
  kCensus,
  kPlaneWords,
  kLoadingFile,
  kLoadSeconds,
  kThresholds,
  kNotice,
  kKinds
};

}  // namespace

void RecordingRunLog::StartLoading() {
  console_.StartLoading();
  Keep(kStartLoading);
}
// The number goes into a and the name into text, with zeros for the unused b and c; ReplayLog must
// read the same fields back.
void RecordingRunLog::ScanningFile(std::int32_t file, const std::string& name) {
  console_.ScanningFile(file, name);
  Keep(kScanningFile, file, 0, 0, name);
}
void RecordingRunLog::ScanSeconds(std::int32_t seconds) {
  console_.ScanSeconds(seconds);
  Keep(kScanSeconds, seconds);
}
void RecordingRunLog::SampleRows(std::int32_t n) {
  console_.SampleRows(n);
  Keep(kSampleRows, n);
}
void RecordingRunLog::FileSnps(std::int32_t file, std::int32_t snps) {
  console_.FileSnps(file, snps);
  Keep(kFileSnps, file, snps);
}
void RecordingRunLog::TotalSnps(std::int32_t p) {
  console_.TotalSnps(p);
  Keep(kTotalSnps, p);
}
void RecordingRunLog::FirstDataFile(const std::string& name) {
  console_.FirstDataFile(name);
  Keep(kFirstDataFile, 0, 0, 0, name);
}
void RecordingRunLog::Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) {
  console_.Census(n, ncase, nctrl);
  Keep(kCensus, n, ncase, nctrl);
}
void RecordingRunLog::PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) {
  console_.PlaneWords(nLongIntcase, nLongIntctrl);
  Keep(kPlaneWords, nLongIntcase, nLongIntctrl);
}
void RecordingRunLog::LoadingFile(std::int32_t file, const std::string& name) {
  console_.LoadingFile(file, name);
  Keep(kLoadingFile, file, 0, 0, name);
}
void RecordingRunLog::LoadSeconds(std::int32_t seconds) {
  console_.LoadSeconds(seconds);
  Keep(kLoadSeconds, seconds);
}
// The whole rule is kept, not its printed text, because the replay hands it to Thresholds again.
void RecordingRunLog::Thresholds(const RecordRule& rule) {
  console_.Thresholds(rule);
  Keep(kThresholds, 0, 0, 0, std::string(), rule);
}
void RecordingRunLog::Notice(const std::string& line) {
  console_.Notice(line);
  Keep(kNotice, 0, 0, 0, line);
}

// A kind without a case here is dropped silently, so a new kind needs its case as well as its
// recording method.
void ReplayLog(const std::vector<LogCall>& calls, RunLog& log) {
  for (const LogCall& call : calls) {
    switch (call.kind) {
      case kStartLoading: log.StartLoading(); break;
      case kScanningFile: log.ScanningFile(call.a, call.text); break;
      case kScanSeconds: log.ScanSeconds(call.a); break;
      case kSampleRows: log.SampleRows(call.a); break;
      case kFileSnps: log.FileSnps(call.a, call.b); break;
      case kTotalSnps: log.TotalSnps(call.a); break;
      case kFirstDataFile: log.FirstDataFile(call.text); break;
      case kCensus: log.Census(call.a, call.b, call.c); break;
      case kPlaneWords: log.PlaneWords(call.a, call.b); break;
      case kLoadingFile: log.LoadingFile(call.a, call.text); break;
      case kLoadSeconds: log.LoadSeconds(call.a); break;
      case kThresholds: log.Thresholds(call.rule); break;
      case kNotice: log.Notice(call.text); break;
      default: break;
    }
  }
}

// Every field is written for every kind, used or not, so the decoder needs no layout per kind. The
// order must match DecodeLogCalls.
void EncodeLogCalls(ByteWriter& out, const std::vector<LogCall>& calls) {
  out.Put<std::uint64_t>(calls.size());
  for (const LogCall& call : calls) {
    out.Put(call.kind);
    out.Put(call.a);
    out.Put(call.b);
    out.Put(call.c);
    out.PutString(call.text);
    out.Put(call.rule);
  }
}

std::vector<LogCall> DecodeLogCalls(ByteReader& in) {
  const std::uint64_t count = in.Get<std::uint64_t>();
  // Each call takes at least its kind byte, so a count above what is left cannot be true: 1000
  // calls with 40 bytes left throws here, before the loop.
  if (count > in.Left()) throw ByteFormatError("a count runs past the end");
  std::vector<LogCall> calls;
  for (std::uint64_t i = 0; i < count; ++i) {
    LogCall call;
    call.kind = in.Get<std::uint8_t>();
    // With 13 kinds, 12 (kNotice) passes and 13 throws, so a decoded list holds only kinds that
    // ReplayLog knows.
    if (call.kind >= kKinds) throw ByteFormatError("an unknown console line");
    call.a = in.Get<std::int32_t>();
    call.b = in.Get<std::int32_t>();
    call.c = in.Get<std::int32_t>();
    call.text = in.GetString();
    call.rule = in.Get<RecordRule>();
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace pairscreen
