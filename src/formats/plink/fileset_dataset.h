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
#include "formats/plink/plink_fileset.h"

namespace pairscreen {

// The size of a file in bytes, for the log; 0 when it cannot be read.
std::int64_t FileBytes(const std::string& path);

// Samples, groups, SNP labels and sample IDs in store order (cases, then controls) of a
// fileset read with missing calls; the caller adds its input files.
Dataset DatasetOfFileset(const PlinkFileset& fileset);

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
