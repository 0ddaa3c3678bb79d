#pragma once
// The three result files of a screen, their names in one place.

#include <cstdint>
#include <vector>

#include "screen/association_list.h"

namespace pairscreen {

constexpr const char* kMarginalFileName = "MarginalAssociation.txt";
constexpr const char* kRecordsFileName = "AssociationRecords.txt";
constexpr const char* kSummaryFileName = "cputime.txt";

// "%f\n" per SNP.
void WriteMarginalFile(const std::vector<double>& marginal);

// One line per record with the marginals of both SNPs.
void WriteAssociationRecords(const AssociationList& list, const double* marginal);

// "n= %d, p = %d, cputime = %d seconds." without a line feed.
void WriteRunSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds);

}  // namespace pairscreen
