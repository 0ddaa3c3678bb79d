#pragma once
// The htslib side of a VCF or BCF file: opening it with its checks, its header, its
// index and iterators over its records, each owned by one object. htslib's own messages
// are silenced; every failure is thrown as one RunError naming the file.

#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pairscreen {

struct HtsFileCloser {
  void operator()(htsFile* file) const { hts_close(file); }
};
struct HeaderDestroyer {
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct RecordDestroyer {
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};
struct IteratorDestroyer {
  void operator()(hts_itr_t* iterator) const { hts_itr_destroy(iterator); }
};
using HtsFilePtr = std::unique_ptr<htsFile, HtsFileCloser>;
using HeaderPtr = std::unique_ptr<bcf_hdr_t, HeaderDestroyer>;
using RecordPtr = std::unique_ptr<bcf1_t, RecordDestroyer>;
using IteratorPtr = std::unique_ptr<hts_itr_t, IteratorDestroyer>;

// A VCF or BCF file opened for reading, its header read.
class VcfFile {
 public:
  // Opens PATH and reads its header. Throws RunError when the file cannot be opened, is
  // not a VCF or BCF, is a bgzipped file without its end-of-file block (truncated) or
  // has a header htslib cannot read.
  explicit VcfFile(std::string path);

  const std::string& path() const { return path_; }
  bool isBcf() const { return bcf_; }
  htsFile* file() const { return file_.get(); }
  bcf_hdr_t* header() const { return header_.get(); }
  std::vector<std::string> SampleNames() const;

  // Decompresses with `threads` threads of htslib's own (sequential reading).
  void UseThreads(int threads);

  // Up to `size` bytes of what follows the header, decompressed (a VCF's text, a BCF's
  // records); 0 at its end. Throws RunError on a read error.
  std::int64_t ReadBytes(char* into, std::size_t size);
  // The next record of a BCF through htslib's reader, not unpacked; false at its end.
  // Throws RunError on a record htslib cannot read.
  bool NextRecord(bcf1_t& record);

 private:
  std::string path_;
  HtsFilePtr file_;
  HeaderPtr header_;
  bool bcf_ = false;
};

// One piece of a contig, for reading by regions: records that start at 0-based positions
// [begin, end) of the index's sequence `tid`.
struct VcfRegion {
  int tid = 0;
  hts_pos_t begin = 0;
  hts_pos_t end = 0;
};

// A reader of one region through the file's index (.csi or .tbi): a file, a header and an
// index of its own, so that readers on other threads share nothing.
class VcfRegionReader {
 public:
  // Throws RunError when the index cannot be loaded.
  explicit VcfRegionReader(const std::string& path);
  VcfFile& file() { return file_; }
  // The index's sequences in the order their records come in the file, with a split of
  // each into about `pieces` regions in proportion to its records (fewer where its bins
  // are too few).
  // None when the index's bins are too many to search without the header's contig
  // lengths.
  std::vector<VcfRegion> Regions(int pieces);
  // The records the index counts, -1 when it does not count them.
  std::int64_t IndexedRecords() const;
  // Starts reading `region`; then Next* give the records that start in it.
  void Start(const VcfRegion& region);
  bool NextLine(kstring_t& line);       // VCF
  bool NextRecord(bcf1_t& record);      // BCF

 private:
  IteratorPtr Query(int tid, hts_pos_t begin, hts_pos_t end) const;
  bool AnyRecordFrom(int tid, hts_pos_t position);
  hts_pos_t LastStart(int tid);
  int SequenceCount() const;
  void ReadIndexGeometry();

  VcfFile file_;
  hts_idx_t* index_ = nullptr;  // BCF
  tbx_t* tabix_ = nullptr;      // VCF
  std::unique_ptr<hts_idx_t, void (*)(hts_idx_t*)> ownedIndex_{nullptr, hts_idx_destroy};
  std::unique_ptr<tbx_t, void (*)(tbx_t*)> ownedTabix_{nullptr, tbx_destroy};
  IteratorPtr iterator_;
  VcfRegion region_;
  int shift_ = 14;                        // the smallest bins' width, 2^shift_
  hts_pos_t limit_ = hts_pos_t{1} << 29;  // the end of the positions the index covers
  RecordPtr probe_;
  kstring_t probeLine_ = KS_INITIALIZE;

 public:
  ~VcfRegionReader() { ks_free(&probeLine_); }
  VcfRegionReader(const VcfRegionReader&) = delete;
  VcfRegionReader& operator=(const VcfRegionReader&) = delete;
};

// Throws the RunError of a file that cannot be read on (a damaged block, a cut record).
[[noreturn]] void ThrowVcfReadError(const std::string& path);

// True when PATH has an index htslib finds beside it (PATH.csi, PATH.tbi).
bool HasVcfIndex(const std::string& path);

// The 0-based start of a VCF body line (its POS minus 1), or -1 when POS is unreadable.
hts_pos_t LineStart(const kstring_t& line);

}  // namespace pairscreen
