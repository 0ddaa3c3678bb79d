#pragma once
// Reading every record of a VCF or BCF file into packed hard calls, in parallel: by
// regions of its index when it has one, each thread with its own reader; otherwise with
// one reader that decompresses on htslib's threads while the lines (or the BCF's records,
// split from the stream) are parsed on ours.

#include <cstdint>
#include <vector>

#include "formats/plink/plink_types.h"
#include "formats/vcf/vcf_file.h"
#include "formats/vcf/vcf_input.h"
#include "formats/vcf/vcf_record.h"

namespace pairscreen {

// The SNP records of one stretch of the file, in file order.
struct VcfPiece {
  std::vector<PlinkMarker> markers;
  std::vector<std::uint8_t> packed;  // bytesPerSnp bytes per marker
  VcfCounts counts;
  std::int64_t records = 0;  // every record read, skipped ones included
};

struct VcfScan {
  std::vector<VcfPiece> pieces;  // in file order
  std::int64_t bytesPerSnp = 0;
  bool byRegions = false;
  std::int64_t snps() const;
};

// Reads the body of `file` (its header read); the regions of its index when it has one
// and threads > 1. Throws RunError as VcfRecordParser does, or on a read error.
VcfScan ScanVcf(VcfFile& file, const VcfInput& input, int threads);

}  // namespace pairscreen
