/*
 * Turns a screen's marginals, recorded pairs and one-line summary into text, and keeps the
 * replaced file behind each. The free functions only print to the OutputFile they are given; the
 * ResultFiles methods add a file, pass its out() to one of them and then call Finish. Commit hands
 * over the whole list in the order of the writes.
 */
#include "report/result_files.h"

#include <cstdio>

namespace pairscreen {

void WriteMarginalFile(OutputFile& file, const std::vector<double>& marginal) {
  for (const double value : marginal) {
    file.PrintFixed(value);
    file.PrintRaw("\n", 1);
  }
}

// Both SNP indices of a record index `marginal` directly, so it must cover every SNP in the list.
void WriteAssociationRecords(OutputFile& file, const AssociationList& list, const double* marginal) {
  char line[2048];
  for (std::int32_t r = 0; r < list.count(); ++r) {
    const std::int32_t a = list.snpA(r);
    const std::int32_t b = list.snpB(r);
    const double* statistics = list.statistics(r);
    const double fields[5] = {marginal[a], marginal[b], statistics[0], statistics[1], statistics[2]};
    // `length` counts characters without the terminator, so each field starts on the previous
    // terminator and overwrites it.
    int length = std::snprintf(line, sizeof line, "%7d\t%7d\t%7d", r, a, b);
    for (const double field : fields) {
      line[length++] = '\t';
      length += FormatFixed(field, line + length, sizeof line - static_cast<std::size_t>(length));
    }
    line[length++] = '\n';
    file.PrintRaw(line, static_cast<std::size_t>(length));
  }
}

void WriteRunSummary(OutputFile& file, std::int32_t n, std::int32_t p, std::int32_t screeningSeconds) {
  file.Print("n= %d, p = %d, cputime = %d seconds.", n, p, screeningSeconds);
}

// The vector holds pointers, so the returned reference stays valid when a later Add makes it grow.
ReplacedFile& ResultFiles::Add(const char* name) {
  files_.push_back(std::make_unique<ReplacedFile>(name));
  return *files_.back();
}

void ResultFiles::WriteMarginal(const std::vector<double>& marginal) {
  ReplacedFile& file = Add(kMarginalFileName);
  WriteMarginalFile(file.out(), marginal);
  file.Finish();
}

void ResultFiles::WriteRecords(const AssociationList& list, const double* marginal) {
  ReplacedFile& file = Add(kRecordsFileName);
  WriteAssociationRecords(file.out(), list, marginal);
  file.Finish();
}

void ResultFiles::WriteSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds) {
  ReplacedFile& file = Add(kSummaryFileName);
  WriteRunSummary(file.out(), n, p, screeningSeconds);
  file.Finish();
}

// The pointers are borrowed: they last only as long as this object.
std::vector<ReplacedFile*> ResultFiles::files() const {
  std::vector<ReplacedFile*> files;
  for (const auto& file : files_) files.push_back(file.get());
  return files;
}

void ResultFiles::Commit() { CommitReplacedFiles(files()); }

}  // namespace pairscreen
