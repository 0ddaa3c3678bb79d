#pragma once
// The records of a BCF read without an index: its decompressed stream read in large
// batches of whole records, which threads then decode, each record checked as htslib's
// own reader checks it. htslib's reader copies and checks one record at a time on one
// thread, which bounds the whole load.

#include <htslib/bgzf.h>
#include <htslib/vcf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/vcf/vcf_file.h"

namespace pairscreen {

// A stretch of the stream for one thread to read: `bytes` bytes from `virtualOffset`
// (htslib's: a block's offset in the file times 2^16 plus an offset within the block),
// into the batch at `into`.
struct BcfChunk {
  std::int64_t virtualOffset = 0;
  std::size_t bytes = 0;
  std::size_t into = 0;
};

// Whole records of the stream: each is its two lengths (l_shared, l_indiv, little-endian
// 32-bit) and that many bytes.
struct BcfBatch {
  // Left uninitialised until read, so that the threads that read the chunks touch their
  // pages first.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;             // bytes read
  std::vector<BcfChunk> chunks;     // what is left to read
  std::vector<std::size_t> starts;  // where each whole record begins in `bytes`
  // The stream breaks off after the batch's records: a length too small, or a record cut
  // short at the end of the file.
  bool damagedAfter = false;
};

// The stream of a BCF's records. A bgzipped one is read in chunks of its blocks, found
// from their headers, that threads decompress at once through htslib, each with a reader
// of its own: htslib's own threads hand the blocks to one reader, which copies them one
// by one and bounds the load. An uncompressed BCF is one chunk a batch.
class BcfStream {
 public:
  // `file` is a BCF whose header was read.
  explicit BcfStream(VcfFile& file);
  ~BcfStream();
  BcfStream(const BcfStream&) = delete;
  BcfStream& operator=(const BcfStream&) = delete;

  // Starts the next batch: the record begun in the last one, then chunks of up to
  // `chunkBytes` that hold the next `room` bytes of the stream (fewer at its end). False
  // when the stream has ended. Throws RunError on a damaged block header.
  bool Plan(BcfBatch& batch, std::size_t room, std::size_t chunkBytes);
  // Reads chunk `c` of the batch; chunks may be read on several threads at once. Throws
  // RunError on a read error.
  void ReadChunk(BcfBatch& batch, std::size_t c);
  // Finds the batch's whole records once its chunks are read, and keeps the record the
  // batch ends within for the next.
  void Split(BcfBatch& batch);

 private:
  bool NextBlock();
  BGZF* TakeReader();
  void GiveReader(BGZF* reader);

  VcfFile& file_;
  bool blocks_ = false;  // bgzipped: read by blocks
  int fd_ = -1;
  std::int64_t fileSize_ = 0;
  // The block the stream has reached, and how far into its decompressed bytes.
  std::int64_t blockOffset_ = 0;
  std::int64_t nextBlockOffset_ = 0;
  std::uint32_t blockBytes_ = 0;
  std::uint32_t withinBlock_ = 0;
  std::vector<std::uint8_t> carry_;  // a record begun in the last batch
  bool atEnd_ = false;
  bool damaged_ = false;
  std::mutex readersMutex_;
  std::vector<BGZF*> readers_;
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
