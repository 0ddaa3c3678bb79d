#pragma once
// What every reader that packs its calls as a .bed does (the PLINK fileset, and VCF and
// BCF): the data set's shape from the fileset's samples and markers, and the planes one
// task decodes its SNPs into before handing them to the store.

#include <cstdint>
#include <string>
#include <vector>

#include "core/genotype_sink.h"
#include "formats/dataset.h"
#include "formats/plink/bed_decode.h"
#include "formats/plink/filter_steps.h"
#include "formats/plink/input_filters.h"
#include "formats/plink/plink_fileset.h"

namespace pairscreen {

class RunLog;

// The size of a file in bytes, for the log; 0 when it cannot be read.
std::int64_t FileBytes(const std::string& path);

// Samples, groups, SNP labels and sample IDs in store order (cases, then controls) of a
// fileset read with missing calls; the caller adds its input files. `rows`: the input
// rows of the SNPs the filters left, ascending (empty: every SNP).
Dataset DatasetOfFileset(const PlinkFileset& fileset, const std::vector<std::int32_t>& rows = {});

// The filters' part of the data set's shape: the files they read among its inputs, a
// line for each filter on the console and in the run log, and the counts.
void AddFilterSteps(Dataset& dataset, const InputFilters& filters, const FilteredInput& filtered, RunLog& log);

// The store's SNPs as input rows: runs of consecutive rows, so that a loader reads each
// run at once. Calls visit(firstSnp, firstRow, count) for the store's SNPs [first, end).
template <typename Visit>
void ForEachRowRun(const std::vector<std::int32_t>& rows, std::int64_t first, std::int64_t end, std::int64_t longest,
                   Visit visit) {
  const auto row = [&](std::int64_t s) { return rows.empty() ? s : static_cast<std::int64_t>(rows[static_cast<std::size_t>(s)]); };
  for (std::int64_t s = first; s < end;) {
    std::int64_t next = s + 1;
    while (next < end && next - s < longest && row(next) == row(next - 1) + 1) ++next;
    visit(s, row(s), next - s);
    s = next;
  }
}

// One task's planes of a SNP: the decoder writes them (targets) and the store reads them
// (calls), the same words.
class SnpDecodePlanes {
 public:
  explicit SnpDecodePlanes(const DecodeLayout& layout);
  const SnpPlaneTargets& targets() const { return targets_; }
  const SnpCallPlanes& calls() const { return calls_; }

 private:
  std::vector<Word> planes_;
  SnpPlaneTargets targets_{};
  SnpCallPlanes calls_{};
};

}  // namespace pairscreen
