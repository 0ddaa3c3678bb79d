#include "formats/vcf/bcf_stream.h"

#include <fcntl.h>
#include <htslib/hts_endian.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {
namespace {

// Each record begins with its two lengths; the shared part begins with 24 bytes of fixed
// fields (contig, position, length, quality and the counts), which htslib keeps apart.
constexpr std::size_t kLengthBytes = 8;
constexpr std::uint32_t kFixedSharedBytes = 24;
// A BGZF block: a gzip header of 18 bytes with the block's size, at most 64 KiB of data.
constexpr std::int64_t kBlockHeaderBytes = 18;
constexpr std::uint32_t kMaxBlockBytes = 65536;

constexpr std::uint32_t kIntegerTypes = (1u << BCF_BT_INT8) | (1u << BCF_BT_INT16) | (1u << BCF_BT_INT32);
constexpr std::uint32_t kValidTypes = kIntegerTypes | (1u << BCF_BT_NULL) | (1u << BCF_BT_FLOAT) | (1u << BCF_BT_CHAR);

bool IsValidType(int type, std::int64_t count) {
  return ((kValidTypes >> type) & 1u) != 0 && !(type == BCF_BT_NULL && count > 0);
}

// log2 of the bytes of one value of a valid type.
int TypeShift(int type) {
  switch (type) {
    case BCF_BT_INT16: return 1;
    case BCF_BT_INT32:
    case BCF_BT_FLOAT: return 2;
    default: return 0;
  }
}

// The typed values of one part of a record, read without passing its end: each read
// returns false where the part ends first.
class PartReader {
 public:
  PartReader(const char* bytes, std::size_t size)
      : at_(reinterpret_cast<const std::uint8_t*>(bytes)), end_(at_ + size) {}

  bool Int(int type, std::int64_t& value) {
    const std::size_t size = type == BCF_BT_INT8 ? 1 : type == BCF_BT_INT16 ? 2 : type == BCF_BT_INT32 ? 4 : 0;
    if (size == 0 || Left() < size) return false;
    value = size == 1 ? le_to_i8(at_) : size == 2 ? le_to_i16(at_) : le_to_i32(at_);
    at_ += size;
    return true;
  }
  // A type byte and one integer of that type.
  bool TypedInt(std::int64_t& value) {
    if (Left() < 1) return false;
    const int type = *at_++ & 0xf;
    return Int(type, value);
  }
  // A type byte: the type, and the count in its high half or, at 15, in a typed integer.
  bool TypedSize(int& type, std::int64_t& count) {
    if (Left() < 1) return false;
    type = *at_ & 0xf;
    count = *at_++ >> 4;
    return count != 15 || (TypedInt(count) && count >= 0);
  }
  bool Skip(std::uint64_t bytes) {
    if (Left() < bytes) return false;
    at_ += bytes;
    return true;
  }
  // A typed string (ID, an allele): false when it is not of characters or passes the end.
  bool String(bool& ofCharacters) {
    int type = 0;
    std::int64_t count = 0;
    if (!TypedSize(type, count)) return false;
    ofCharacters = type == BCF_BT_CHAR;
    return Skip(static_cast<std::uint64_t>(count) << TypeShift(type));
  }

 private:
  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

bool KnownTag(const bcf_hdr_t& header, std::int64_t key) {
  return key >= 0 && key < header.n[BCF_DT_ID] && header.id[BCF_DT_ID][key].key != nullptr;
}

// The fault of the shared part after the fixed fields: ID, alleles, FILTER, INFO.
std::string SharedFault(const bcf_hdr_t& header, const bcf1_t& record) {
  const std::string malformed = "its shared part is malformed or too short";
  PartReader part(record.shared.s, record.shared.l);
  bool characters = true;
  if (!part.String(characters)) return malformed;
  if (!characters) return "its ID is not a string";
  if (record.n_allele < 1) return "it has no REF allele";
  for (std::uint32_t a = 0; a < record.n_allele; ++a) {
    if (!part.String(characters)) return malformed;
    if (!characters) return "an allele is not a string";
  }
  int type = 0;
  std::int64_t count = 0;
  if (!part.TypedSize(type, count)) return malformed;
  if (count > 0 && ((kIntegerTypes >> type) & 1u) == 0) return "its FILTER is not a list of integers";
  for (std::int64_t f = 0; f < count; ++f) {
    std::int64_t key = 0;
    if (!part.Int(type, key)) return malformed;
    if (!KnownTag(header, key)) return "its FILTER names an undefined filter";
  }
  for (std::uint32_t i = 0; i < record.n_info; ++i) {
    std::int64_t key = 0;
    if (!part.TypedInt(key) || !part.TypedSize(type, count)) return malformed;
    if (!KnownTag(header, key)) return "an INFO tag is undefined";
    if (!IsValidType(type, count)) return "an INFO value has an invalid type";
    if (!part.Skip(static_cast<std::uint64_t>(count) << TypeShift(type))) return malformed;
  }
  return {};
}

// The fault of the per-sample part: each FORMAT field's key, type and values.
std::string SamplesFault(const bcf_hdr_t& header, const bcf1_t& record) {
  if (record.n_fmt > 0 && static_cast<std::int64_t>(record.n_sample) != bcf_hdr_nsamples(&header)) {
    return "it holds " + std::to_string(record.n_sample) + " samples; the header names " +
           std::to_string(bcf_hdr_nsamples(&header));
  }
  const std::string malformed = "its sample part is malformed or too short";
  PartReader part(record.indiv.s, record.indiv.l);
  for (std::uint32_t f = 0; f < record.n_fmt; ++f) {
    std::int64_t key = 0, count = 0;
    int type = 0;
    if (!part.TypedInt(key) || !part.TypedSize(type, count)) return malformed;
    if (!KnownTag(header, key)) return "a FORMAT tag is undefined";
    if (!IsValidType(type, count)) return "a FORMAT value has an invalid type";
    if (!part.Skip((static_cast<std::uint64_t>(count) << TypeShift(type)) * record.n_sample)) return malformed;
  }
  return {};
}

}  // namespace

BcfStream::BcfStream(VcfFile& file) : file_(file) {
  blocks_ = hts_get_format(file.file())->compression == bgzf;
  if (!blocks_) return;
  const std::int64_t start = bgzf_tell(file.file()->fp.bgzf);
  fd_ = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || fstat(fd_, &status) != 0) {
    ThrowFileError(file.path(), std::string("cannot be opened again (") + std::strerror(errno) + ")");
  }
  fileSize_ = status.st_size;
  nextBlockOffset_ = start >> 16;
  if (!NextBlock()) atEnd_ = true;
  withinBlock_ = static_cast<std::uint32_t>(start & 0xffff);
}

BcfStream::~BcfStream() {
  for (BGZF* reader : readers_) bgzf_close(reader);
  if (fd_ >= 0) close(fd_);
}

// Reads the header of the block at nextBlockOffset_ (its compressed size) and its last
// four bytes (its decompressed size); false at the end of the file.
bool BcfStream::NextBlock() {
  if (nextBlockOffset_ >= fileSize_) return false;
  std::uint8_t head[kBlockHeaderBytes];
  const auto at = static_cast<off_t>(nextBlockOffset_);
  if (pread(fd_, head, sizeof head, at) != static_cast<ssize_t>(sizeof head) || head[0] != 0x1f || head[1] != 0x8b ||
      head[2] != 8 || (head[3] & 4) == 0 || le_to_u16(head + 10) != 6 || head[12] != 'B' || head[13] != 'C' ||
      le_to_u16(head + 14) != 2) {
    ThrowVcfReadError(file_.path());
  }
  const std::int64_t size = std::int64_t{le_to_u16(head + 16)} + 1;
  std::uint8_t tail[4];
  if (size < kBlockHeaderBytes + 8 || nextBlockOffset_ + size > fileSize_ ||
      pread(fd_, tail, sizeof tail, at + static_cast<off_t>(size) - 4) != static_cast<ssize_t>(sizeof tail) ||
      le_to_u32(tail) > kMaxBlockBytes) {
    ThrowVcfReadError(file_.path());
  }
  blockOffset_ = nextBlockOffset_;
  blockBytes_ = le_to_u32(tail);
  withinBlock_ = 0;
  nextBlockOffset_ += size;
  return true;
}

bool BcfStream::Plan(BcfBatch& batch, std::size_t room, std::size_t chunkBytes) {
  batch.starts.clear();
  batch.chunks.clear();
  batch.damagedAfter = false;
  if (damaged_ || (atEnd_ && carry_.empty())) return false;
  // Blocks are planned whole, so that no block is decompressed twice: up to one more.
  const std::size_t capacity = carry_.size() + room + kMaxBlockBytes;
  if (batch.capacity < capacity) {
    batch.capacity = capacity + capacity / 4;
    batch.bytes.reset(new std::uint8_t[batch.capacity]);
  }
  std::copy(carry_.begin(), carry_.end(), batch.bytes.get());
  batch.size = carry_.size();
  if (!blocks_) {
    if (!atEnd_) batch.chunks.push_back({-1, room, batch.size});
    return true;
  }
  std::size_t planned = 0;
  while (planned < room && !atEnd_) {
    if (withinBlock_ >= blockBytes_) {
      if (!NextBlock()) atEnd_ = true;
      continue;
    }
    // A chunk ends at a block's end.
    if (batch.chunks.empty() || batch.chunks.back().bytes >= chunkBytes) {
      batch.chunks.push_back({(blockOffset_ << 16) | withinBlock_, 0, batch.size + planned});
    }
    const std::uint32_t take = blockBytes_ - withinBlock_;
    batch.chunks.back().bytes += take;
    withinBlock_ += take;
    planned += take;
  }
  return true;
}

BGZF* BcfStream::TakeReader() {
  {
    std::lock_guard<std::mutex> lock(readersMutex_);
    if (!readers_.empty()) {
      BGZF* reader = readers_.back();
      readers_.pop_back();
      return reader;
    }
  }
  BGZF* reader = bgzf_open(file_.path().c_str(), "r");
  if (reader == nullptr) ThrowFileError(file_.path(), std::string("cannot be opened again (") + std::strerror(errno) + ")");
  return reader;
}

void BcfStream::GiveReader(BGZF* reader) {
  std::lock_guard<std::mutex> lock(readersMutex_);
  readers_.push_back(reader);
}

void BcfStream::ReadChunk(BcfBatch& batch, std::size_t c) {
  BcfChunk& chunk = batch.chunks[c];
  char* into = reinterpret_cast<char*>(batch.bytes.get() + chunk.into);
  if (!blocks_) {
    std::size_t got = 0;
    for (std::int64_t read = 1; got < chunk.bytes && read > 0; got += static_cast<std::size_t>(read)) {
      read = file_.ReadBytes(into + got, chunk.bytes - got);
      if (read == 0) atEnd_ = true;
    }
    chunk.bytes = got;
    return;
  }
  BGZF* reader = TakeReader();
  const bool read = bgzf_seek(reader, chunk.virtualOffset, SEEK_SET) >= 0 &&
                    bgzf_read(reader, into, chunk.bytes) == static_cast<ssize_t>(chunk.bytes);
  if (!read) {
    bgzf_close(reader);
    ThrowVcfReadError(file_.path());
  }
  GiveReader(reader);
}

void BcfStream::Split(BcfBatch& batch) {
  if (!batch.chunks.empty()) batch.size = batch.chunks.back().into + batch.chunks.back().bytes;
  std::size_t whole = 0;  // the end of the whole records found
  while (batch.size - whole >= kLengthBytes) {
    const std::uint32_t shared = le_to_u32(batch.bytes.get() + whole);
    const std::uint32_t indiv = le_to_u32(batch.bytes.get() + whole + 4);
    if (shared < kFixedSharedBytes) {
      damaged_ = true;
      break;
    }
    const std::uint64_t length = kLengthBytes + std::uint64_t{shared} + indiv;
    if (batch.size - whole < length) break;
    batch.starts.push_back(whole);
    whole += static_cast<std::size_t>(length);
  }
  if (atEnd_ && whole < batch.size) damaged_ = true;  // the last record is cut short
  if (damaged_) {
    carry_.clear();
  } else {
    carry_.assign(batch.bytes.get() + whole, batch.bytes.get() + batch.size);
  }
  batch.chunks.clear();
  batch.damagedAfter = damaged_;
}

BcfRecordView::BcfRecordView() : record_(bcf_init()) {
  if (!record_) throw RunError("cannot allocate a BCF record (out of memory)");
}

BcfRecordView::~BcfRecordView() {
  // The parts are the batch's bytes, not the record's own.
  record_->shared = KS_INITIALIZE;
  record_->indiv = KS_INITIALIZE;
}

bcf1_t& BcfRecordView::Point(const std::uint8_t* bytes) {
  bcf1_t& record = *record_;
  bcf_clear(&record);
  const std::uint32_t shared = le_to_u32(bytes);
  const std::uint32_t indiv = le_to_u32(bytes + 4);
  const std::uint8_t* fixed = bytes + kLengthBytes;
  record.rid = le_to_i32(fixed);
  record.pos = le_to_u32(fixed + 4);
  if (record.pos == UINT32_MAX) record.pos = -1;  // a position 0, before a contig's first base
  record.rlen = le_to_i32(fixed + 8);
  record.qual = le_to_float(fixed + 12);
  record.n_info = le_to_u16(fixed + 16);
  record.n_allele = le_to_u16(fixed + 18);
  record.n_sample = le_to_u32(fixed + 20) & 0xffffff;
  record.n_fmt = fixed[23];
  char* text = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  record.shared = {shared - kFixedSharedBytes, shared - kFixedSharedBytes, text + kLengthBytes + kFixedSharedBytes};
  record.indiv = {indiv, indiv, text + kLengthBytes + shared};
  // As htslib's reader does: FORMAT fields without samples are none.
  if ((record.indiv.l == 0 || record.n_sample == 0) && record.n_fmt != 0) record.n_fmt = 0;
  return record;
}

std::string BcfRecordFault(const bcf_hdr_t& header, const bcf1_t& record) {
  if (record.rid < 0 || record.rid >= header.n[BCF_DT_CTG] || header.id[BCF_DT_CTG][record.rid].key == nullptr) {
    return "its contig is not one of the header's";
  }
  std::string fault = SharedFault(header, record);
  return fault.empty() ? SamplesFault(header, record) : fault;
}

std::string BcfRecordLocation(const bcf_hdr_t& header, const bcf1_t& record) {
  const bool located = record.rid >= 0 && record.rid < header.n[BCF_DT_CTG] && header.id[BCF_DT_CTG][record.rid].key != nullptr;
  return located ? std::string(header.id[BCF_DT_CTG][record.rid].key) + ":" + std::to_string(record.pos + 1) : "?";
}

void RefuseDamagedBcf(const std::string& path, const std::string& where, const std::string& what) {
  VcfFile again(path);
  RecordPtr record(bcf_init());
  while (again.NextRecord(*record)) {
  }
  ThrowFileError(path, (where.empty() ? std::string() : "record " + where + ": ") + "damaged (" + what + ")");
}

}  // namespace pairscreen
