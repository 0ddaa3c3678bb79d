#pragma once
// The three result files of a screen, their names in one place. Each is written, when the
// run reaches it, under a temporary name beside its final one; the run renames all of them
// into place at its end, so that a failed or killed run leaves the previous results as
// they were.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/output_file.h"
#include "core/replaced_file.h"
#include "screen/association_list.h"

namespace pairscreen {

constexpr const char* kMarginalFileName = "MarginalAssociation.txt";
constexpr const char* kRecordsFileName = "AssociationRecords.txt";
constexpr const char* kSummaryFileName = "cputime.txt";

// "%f\n" per SNP.
void WriteMarginalFile(OutputFile& file, const std::vector<double>& marginal);

// One line per record with the marginals of both SNPs.
void WriteAssociationRecords(OutputFile& file, const AssociationList& list, const double* marginal);

// "n= %d, p = %d, cputime = %d seconds." without a line feed.
void WriteRunSummary(OutputFile& file, std::int32_t n, std::int32_t p, std::int32_t screeningSeconds);

// The result files of one run: each Write creates its file's temporary (failing as
// creating the file itself would), writes and flushes it; Commit replaces them all
// together or none (CommitReplacedFiles). Those not committed are removed.
class ResultFiles {
 public:
  void WriteMarginal(const std::vector<double>& marginal);
  void WriteRecords(const AssociationList& list, const double* marginal);
  void WriteSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds);
  void Commit();
  // The files written, in order, for a caller that commits them with its own.
  std::vector<ReplacedFile*> files() const;

 private:
  ReplacedFile& Add(const char* name);

  std::vector<std::unique_ptr<ReplacedFile>> files_;
};

}  // namespace pairscreen
