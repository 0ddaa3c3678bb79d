#include "report/sparse_progress_log.h"

namespace pairscreen {
namespace {
// The console log's period of "have processed" lines, in SNPs.
constexpr std::int32_t kHundred = 100;
}  // namespace

void SparseProgressLog::ForSnps(std::int32_t p) {
  const std::int32_t lines = p / kHundred;
  stride_ = lines <= kMostProgressLines ? 1 : (lines + kMostProgressLines - 1) / kMostProgressLines;
}

void SparseProgressLog::TotalSnps(std::int32_t p) {
  ForSnps(p);
  inner_.TotalSnps(p);
}

void SparseProgressLog::RowScreened(std::int32_t a) {
  const std::int32_t done = a + 1;
  if (thin_ && done % kHundred == 0 && (done / kHundred) % stride_ != 0) return;
  inner_.RowScreened(a);
}

}  // namespace pairscreen
