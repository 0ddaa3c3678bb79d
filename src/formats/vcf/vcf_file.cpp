#include "formats/vcf/vcf_file.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts_log.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "core/run_error.h"

namespace pairscreen {
namespace {

// htslib prints its own warnings and errors; the user sees the one line the run throws.
void SilenceHtslib() {
  static const bool silenced = [] {
    hts_set_log_level(HTS_LOG_OFF);
    return true;
  }();
  (void)silenced;
}

void CheckSampleNamesUnique(const std::string& path, const bcf_hdr_t* header) {
  std::unordered_set<std::string> seen;
  for (int i = 0; i < bcf_hdr_nsamples(header); ++i) {
    if (!seen.insert(header->samples[i]).second) {
      ThrowFileError(path, std::string("sample name '") + header->samples[i] + "' appears twice in the header");
    }
  }
}

// htslib refuses a header that names a sample twice as it refuses a damaged one: the
// #CHROM line of a VCF is read again to say which.
void CheckHeaderSampleNames(const std::string& path) {
  HtsFilePtr file(hts_open(path.c_str(), "r"));
  kstring_t line = KS_INITIALIZE;
  std::unordered_set<std::string> seen;
  std::string twice;
  while (file && twice.empty() && hts_getline(file.get(), '\n', &line) >= 0 && line.l > 0 && line.s[0] == '#') {
    if (std::strncmp(line.s, "#CHROM", 6) != 0) continue;
    std::string_view fields(line.s, line.l);
    for (int column = 0; !fields.empty() && twice.empty(); ++column) {
      const std::size_t tab = fields.find('\t');
      const std::string name(fields.substr(0, tab));
      if (column >= 9 && !seen.insert(name).second) twice = name;
      fields = tab == std::string_view::npos ? std::string_view() : fields.substr(tab + 1);
    }
    break;
  }
  ks_free(&line);
  if (!twice.empty()) ThrowFileError(path, "sample name '" + twice + "' appears twice in the header");
}

}  // namespace

void ThrowVcfReadError(const std::string& path) {
  ThrowFileError(path, "cannot be read past a damaged or cut compressed block");
}

VcfFile::VcfFile(std::string path) : path_(std::move(path)) {
  SilenceHtslib();
  errno = 0;
  file_.reset(hts_open(path_.c_str(), "r"));
  if (!file_) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "htslib cannot open it";
    ThrowFileError(path_, "cannot be opened as a VCF or BCF file (" + reason + ")");
  }
  const htsFormat* format = hts_get_format(file_.get());
  if (format->format != vcf && format->format != bcf) ThrowFileError(path_, "not a VCF or BCF file");
  bcf_ = format->format == bcf;
  // A file cut at a block boundary reads as a shorter whole file: only the missing
  // end-of-file block shows that it was cut.
  if (format->compression == bgzf && hts_check_EOF(file_.get()) == 0) {
    ThrowFileError(path_, "truncated: the end-of-file block of its compression is missing");
  }
  header_.reset(bcf_hdr_read(file_.get()));
  if (!header_) {
    if (!bcf_) CheckHeaderSampleNames(path_);
    ThrowFileError(path_, "damaged header (htslib cannot read it)");
  }
  CheckSampleNamesUnique(path_, header_.get());
}

std::vector<std::string> VcfFile::SampleNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < bcf_hdr_nsamples(header_.get()); ++i) names.emplace_back(header_->samples[i]);
  return names;
}

void VcfFile::UseThreads(int threads) {
  if (threads > 1) hts_set_threads(file_.get(), threads);
}

std::int64_t VcfFile::ReadBytes(char* into, std::size_t size) {
  // htslib reads a BCF through BGZF even when it is not compressed.
  const std::int64_t got = !bcf_ && file_->format.compression == no_compression
                               ? static_cast<std::int64_t>(hread(file_->fp.hfile, into, size))
                               : static_cast<std::int64_t>(bgzf_read(file_->fp.bgzf, into, size));
  if (got < 0) ThrowVcfReadError(path_);
  return got;
}

bool VcfFile::NextRecord(bcf1_t& record) {
  const int got = bcf_read(file_.get(), header_.get(), &record);
  if (got == 0) return true;
  if (got == -1) return false;
  if (record.errcode != 0) {
    const bool located = record.rid >= 0 && record.rid < header_->n[BCF_DT_CTG];
    const std::string where =
        located ? std::string(bcf_hdr_id2name(header_.get(), record.rid)) + ":" + std::to_string(record.pos + 1)
                : std::string("?");
    ThrowFileError(path_, "record " + where + ": htslib cannot parse it (error code " +
                              std::to_string(record.errcode) + ")");
  }
  ThrowVcfReadError(path_);
}

bool HasVcfIndex(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path + ".csi", error) || std::filesystem::exists(path + ".tbi", error);
}

hts_pos_t LineStart(const kstring_t& line) {
  const char* tab = static_cast<const char*>(std::memchr(line.s, '\t', line.l));
  if (tab == nullptr) return -1;
  char* end = nullptr;
  const long long pos = std::strtoll(tab + 1, &end, 10);
  if (end == tab + 1 || (*end != '\t' && *end != '\0')) return -1;
  return static_cast<hts_pos_t>(pos - 1);
}

VcfRegionReader::VcfRegionReader(const std::string& path) : file_(path), probe_(bcf_init()) {
  if (file_.isBcf()) {
    ownedIndex_.reset(bcf_index_load(path.c_str()));
    index_ = ownedIndex_.get();
  } else {
    ownedTabix_.reset(tbx_index_load(path.c_str()));
    tabix_ = ownedTabix_.get();
    if (tabix_ != nullptr) index_ = tabix_->idx;
  }
  if (index_ == nullptr) ThrowFileError(path, "its index (.csi or .tbi) cannot be loaded");
  ReadIndexGeometry();
}

int VcfRegionReader::SequenceCount() const {
  int count = 0;
  const char** names = tabix_ != nullptr ? tbx_seqnames(tabix_, &count) : bcf_index_seqnames(index_, file_.header(), &count);
  std::free(names);
  return count;
}

IteratorPtr VcfRegionReader::Query(int tid, hts_pos_t begin, hts_pos_t end) const {
  hts_itr_t* iterator = tabix_ != nullptr ? tbx_itr_queryi(tabix_, tid, begin, end) : bcf_itr_queryi(index_, tid, begin, end);
  return IteratorPtr(iterator);
}

bool VcfRegionReader::AnyRecordFrom(int tid, hts_pos_t position) {
  IteratorPtr iterator = Query(tid, position, limit_);
  if (!iterator) return false;
  const int got = tabix_ != nullptr ? tbx_itr_next(file_.file(), tabix_, iterator.get(), &probeLine_)
                                    : bcf_itr_next(file_.file(), iterator.get(), probe_.get());
  if (got < -1) ThrowVcfReadError(file_.path());
  return got >= 0;
}

// A bound of the last record's start: the contig's length where the header gives it
// (a record beyond it is not read, and the count of records read then differs from the
// index's); otherwise found by halving the index's range (records that overlap a
// position are found, so it is the last record's end); -1 when that would take too
// many look-ups.
hts_pos_t VcfRegionReader::LastStart(int tid) {
  int rid = tid;
  if (tabix_ != nullptr) {
    int count = 0;
    const char** names = tbx_seqnames(tabix_, &count);
    rid = tid < count ? bcf_hdr_name2id(file_.header(), names[tid]) : -1;
    std::free(names);
  }
  const bcf_hdr_t* header = file_.header();
  if (rid >= 0 && rid < header->n[BCF_DT_CTG] && header->id[BCF_DT_CTG][rid].val != nullptr) {
    const hts_pos_t length = header->id[BCF_DT_CTG][rid].val->info[0];
    if (length > 0) return std::min(length, limit_) - 1;
  }
  // Each probe looks up every smallest bin from its position to the limit.
  if ((limit_ >> shift_) > (hts_pos_t{1} << 20)) return -1;
  hts_pos_t low = 0, high = limit_;  // a record overlaps low; none overlaps high or beyond
  while (high - low > 1) {
    const hts_pos_t middle = low + (high - low) / 2;
    (AnyRecordFrom(tid, middle) ? low : high) = middle;
  }
  return low;
}

// The width of the index's smallest bins (2^shift), and the end of the range it covers:
// a query that starts at a multiple of the width starts reading at the first record
// there, one that starts within a bin reads the bin from its start; a query costs a
// look-up per smallest bin it spans. A .tbi's are fixed (2^14 and 2^29); a .csi holds
// its own in its first bytes.
void VcfRegionReader::ReadIndexGeometry() {
  if (hts_idx_fmt(index_) != HTS_FMT_CSI) return;
  BGZF* csi = bgzf_open((file_.path() + ".csi").c_str(), "r");
  char head[12];
  if (csi != nullptr && bgzf_read(csi, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
      std::memcmp(head, "CSI\1", 4) == 0) {
    std::int32_t shift = 0, depth = 0;
    std::memcpy(&shift, head + 4, sizeof shift);
    std::memcpy(&depth, head + 8, sizeof depth);
    if (shift > 0 && depth > 0 && shift + 3 * depth < 62) {
      shift_ = shift;
      limit_ = hts_pos_t{1} << (shift + 3 * depth);
    }
  }
  if (csi != nullptr) bgzf_close(csi);
}

std::vector<VcfRegion> VcfRegionReader::Regions(int pieces) {
  struct Sequence {
    int tid;
    std::uint64_t firstOffset;  // just past its first record
    std::uint64_t records;
    hts_pos_t end;              // past its last record's start
  };
  std::vector<Sequence> sequences;
  std::uint64_t total = 0;
  for (int tid = 0; tid < SequenceCount(); ++tid) {
    const hts_pos_t last = LastStart(tid);
    if (last < 0) return {};
    IteratorPtr first = Query(tid, 0, last + 1);
    const int got = !first ? -1
                    : tabix_ != nullptr ? tbx_itr_next(file_.file(), tabix_, first.get(), &probeLine_)
                                        : bcf_itr_next(file_.file(), first.get(), probe_.get());
    if (got < -1) ThrowVcfReadError(file_.path());
    if (got < 0) continue;
    std::uint64_t mapped = 0, unmapped = 0;
    if (hts_idx_get_stat(index_, tid, &mapped, &unmapped) < 0) mapped = 1;
    sequences.push_back({tid, static_cast<std::uint64_t>(bgzf_tell(file_.file()->fp.bgzf)),
                         std::max<std::uint64_t>(mapped, 1), last + 1});
    total += sequences.back().records;
  }
  // The file's order of records is the order of the sequences' first records.
  std::sort(sequences.begin(), sequences.end(),
            [](const Sequence& x, const Sequence& y) { return x.firstOffset < y.firstOffset; });
  // Regions start at bin boundaries, so that none reads records of the one before it.
  const hts_pos_t window = hts_pos_t{1} << shift_;
  std::vector<VcfRegion> regions;
  for (const Sequence& sequence : sequences) {
    const hts_pos_t windows = (sequence.end - 1) / window + 1;
    const auto share = static_cast<hts_pos_t>(
        std::max<double>(1.0, static_cast<double>(pieces) * static_cast<double>(sequence.records) / static_cast<double>(total)));
    const hts_pos_t count = std::min(share, windows);
    for (hts_pos_t k = 0; k < count; ++k) {
      const hts_pos_t end = k + 1 == count ? sequence.end : window * (windows * (k + 1) / count);
      regions.push_back({sequence.tid, window * (windows * k / count), end});
    }
  }
  return regions;
}

std::int64_t VcfRegionReader::IndexedRecords() const {
  std::int64_t records = 0;
  for (int tid = 0; tid < SequenceCount(); ++tid) {
    std::uint64_t mapped = 0, unmapped = 0;
    if (hts_idx_get_stat(index_, tid, &mapped, &unmapped) < 0) return -1;
    records += static_cast<std::int64_t>(mapped);
  }
  return records;
}

void VcfRegionReader::Start(const VcfRegion& region) {
  region_ = region;
  iterator_ = Query(region.tid, region.begin, region.end);
  if (!iterator_) ThrowFileError(file_.path(), "its index cannot be queried");
}

bool VcfRegionReader::NextLine(kstring_t& line) {
  for (;;) {
    const int got = tbx_itr_next(file_.file(), tabix_, iterator_.get(), &line);
    if (got == -1) return false;
    if (got < -1) ThrowVcfReadError(file_.path());
    // A record that starts before the region belongs to the region before it; one whose
    // start cannot be read is returned, for the parser to refuse.
    const hts_pos_t start = LineStart(line);
    if (start < 0 || start >= region_.begin) return true;
  }
}

bool VcfRegionReader::NextRecord(bcf1_t& record) {
  for (;;) {
    const int got = bcf_itr_next(file_.file(), iterator_.get(), &record);
    if (got == -1) return false;
    if (got < -1) ThrowVcfReadError(file_.path());
    if (record.pos >= region_.begin) return true;
  }
}

}  // namespace pairscreen
