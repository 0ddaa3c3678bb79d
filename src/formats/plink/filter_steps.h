#pragma once
// The filters applied to a fileset's (or VCF's) samples and SNPs before the store is
// sized, one step after another in a fixed order, each counted:
//   samples by list (--keep, --remove), then SNPs by name or place (--extract, --exclude,
//   --chr, --from-bp/--to-bp), then samples by call rate (--mind) over the SNPs left,
//   then SNPs by call rate, frequency and Hardy-Weinberg equilibrium (--geno, --maf,
//   --max-maf, --hwe) over the samples left.
// A step that selects samples by another grouping (a stratum) slots in after the lists.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/dataset.h"
#include "formats/plink/input_filters.h"
#include "formats/plink/packed_calls.h"
#include "formats/plink/plink_fileset.h"

namespace pairscreen {

struct FilteredInput {
  std::vector<std::int32_t> snps;  // input rows of the SNPs left, ascending
  std::vector<FilterCount> counts;  // in the order applied
};

// Applies every filter given. Samples removed get kLeftOutGroup and the fileset's groups
// are counted again; the SNPs left are returned. `calls` holds the fileset's SNPs in
// .bim order. Throws RunError naming the file or option at fault for a list that names
// no sample or SNP of the input, a step that leaves no case, control or SNP, and
// OptionValueError for a chromosome the input does not have.
FilteredInput ApplyInputFilters(const InputFilters& filters, PlinkFileset& fileset, const PackedCalls& calls,
                                int threads);

// The files the filters read, for the run's list of inputs.
std::vector<std::string> FilterFiles(const InputFilters& filters);

}  // namespace pairscreen
