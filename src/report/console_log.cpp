#include "report/console_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run_error.h"
#include "report/run_log_file.h"
#include "screen/record_rule.h"

namespace pairscreen {

// Rows between two progress lines.
constexpr std::int32_t kProgressPeriod = 100;

void ConsoleRunLog::StartLoading() { std::printf("start loading ...\n"); }

void ConsoleRunLog::ScanningFile(std::int32_t file, const std::string& name) {
  std::printf("start getting data size of file %d: %s\n", file, name.c_str());
}

void ConsoleRunLog::ScanSeconds(std::int32_t seconds) {
  std::printf("cputime for getting data size: %d seconds.\n", seconds);
}

void ConsoleRunLog::SampleRows(std::int32_t n) { std::printf("n = %d\n", n); }

void ConsoleRunLog::FileSnps(std::int32_t file, std::int32_t snps) {
  std::printf("DataSize %d-th file: p[%d] = %d \n", file, file, snps);
}

void ConsoleRunLog::TotalSnps(std::int32_t p) { std::printf("p = %d\n", p); }

void ConsoleRunLog::FirstDataFile(const std::string& name) { std::printf("%s\n", name.c_str()); }

void ConsoleRunLog::Census(std::int32_t n, std::int32_t ncase, std::int32_t nctrl) {
  std::printf("total sample: %d (ncase = %d; nctrl = %d).\n", n, ncase, nctrl);
}

void ConsoleRunLog::PlaneWords(std::int32_t nLongIntcase, std::int32_t nLongIntctrl) {
  std::printf("nLongIntcase = %d; nLongIntctrl = %d.\n", nLongIntcase, nLongIntctrl);
}

void ConsoleRunLog::LoadingFile(std::int32_t file, const std::string& name) {
  std::printf("Loading data in file %d: %s\n", file, name.c_str());
}

void ConsoleRunLog::LoadSeconds(std::int32_t seconds) {
  std::printf("cputime for loading data: %d seconds\n", seconds);
}

void ConsoleRunLog::Thresholds(const RecordRule& rule) {
  if (rule.usesPValues()) {
    std::printf("The p-value threshold: %.10g\n", rule.pThreshold);
    return;
  }
  std::printf("The chisquare threshold of partial association:  %s\n", ThresholdText(rule.partialThreshold).c_str());
  std::printf("The chisquare threshold of full association:  %s\n", ThresholdText(rule.fullThreshold).c_str());
}

void ConsoleRunLog::RowScreened(std::int32_t a) {
  if ((a + 1) % kProgressPeriod == 0) std::printf("have processed %d SNPs.\n", a + 1);
}

void ConsoleRunLog::AssociationCount(std::int32_t count) {
  std::printf("AssociationCount = %d \n", count);
}

void ConsoleRunLog::ScreenSeconds(std::int32_t seconds) { std::printf("cputime: %d\n", seconds); }

void ConsoleRunLog::Notice(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void ConsoleRunLog::Flush() {
  // A console log that could not be written is a failed run, not a quiet one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw RunError(std::string("error writing the console log to standard output: ") + std::strerror(errno));
  }
}

}  // namespace pairscreen
