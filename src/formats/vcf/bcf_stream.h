#pragma once
// The records of a BCF read without an index: its decompressed stream read in large
// batches of whole records, which threads then decode, each record checked as htslib's
// own reader checks it. htslib's reader copies and checks one record at a time on one
// thread, which bounds the whole load.

#include <htslib/vcf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/vcf/vcf_file.h"

namespace pairscreen {

// Whole records of the stream: each is its two lengths (l_shared, l_indiv, little-endian
// 32-bit) and that many bytes.
struct BcfBatch {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> starts;  // where each record begins in `bytes`
  // The stream breaks off after the batch's records: a length too small, or a record cut
  // short at the end of the file.
  bool damagedAfter = false;
};

class BcfStream {
 public:
  // `file` is a BCF whose header was read; batches hold at least `batchBytes` of records
  // (one larger record makes its batch larger).
  BcfStream(VcfFile& file, std::size_t batchBytes);
  // The next batch; false when the stream has ended. Throws RunError on a read error.
  bool Read(BcfBatch& batch);

 private:
  VcfFile& file_;
  std::size_t batchBytes_;
  std::vector<std::uint8_t> carry_;  // a record begun in the last batch
  bool atEnd_ = false;
  bool damaged_ = false;
};

// A bcf1_t over the bytes of a record of a batch, filled as htslib's reader fills one
// (the parts' kstrings point at the bytes, which must outlive their use).
class BcfRecordView {
 public:
  BcfRecordView();
  ~BcfRecordView();
  BcfRecordView(const BcfRecordView&) = delete;
  BcfRecordView& operator=(const BcfRecordView&) = delete;
  bcf1_t& Point(const std::uint8_t* record);

 private:
  RecordPtr record_;
};

// What is wrong with a record filled by BcfRecordView, or empty: the checks htslib's
// reader makes (a known contig, known tags, values of valid types within the record), and
// that a record with FORMAT fields holds the header's samples, which the decoder reads.
std::string BcfRecordFault(const bcf_hdr_t& header, const bcf1_t& record);

// "CHROM:POS" of a record, "?" when its contig is unknown.
std::string BcfRecordLocation(const bcf_hdr_t& header, const bcf1_t& record);

// Refuses a damaged BCF with the line htslib's reader gives it, read from its start on
// one thread; when htslib reads it all, with "record WHERE: damaged (WHAT)".
[[noreturn]] void RefuseDamagedBcf(const std::string& path, const std::string& where, const std::string& what);

}  // namespace pairscreen
