#include "formats/vcf/vcf_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/run_error.h"
#include "formats/vcf/bcf_stream.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

// Text (or records) read before the threads parse it: large enough that each thread's
// share is far more work than handing it out.
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;

// Appends one record to a piece; takes its bytes back when the record is skipped.
template <typename Parse>
void AddRecord(VcfPiece& piece, std::int64_t bytesPerSnp, Parse&& parse) {
  ++piece.records;
  const std::size_t used = piece.packed.size();
  piece.packed.resize(used + static_cast<std::size_t>(bytesPerSnp));
  piece.markers.emplace_back();
  if (!parse(piece.markers.back(), piece.packed.data() + used, piece.counts)) {
    piece.markers.pop_back();
    piece.packed.resize(used);
  }
}

// Parsers are made once per thread at most: each holds a copy of the header.
template <typename Made>
class Reusable {
 public:
  template <typename Make>
  explicit Reusable(Make make) : make_(std::move(make)) {}
  std::unique_ptr<Made> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<Made> made = std::move(free_.back());
        free_.pop_back();
        return made;
      }
    }
    return make_();
  }
  void Give(std::unique_ptr<Made> made) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(made));
  }

 private:
  std::function<std::unique_ptr<Made>()> make_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Made>> free_;
};

// Reads the next batch on a thread of its own while the batch before it is parsed:
// the reader's decompression (on htslib's threads) and copying overlap the parsing.
// A failure of the parse comes first, being earlier in the file.
template <typename Batch, typename Read, typename Parse>
void ReadWhileParsing(Read&& read, Parse&& parse) {
  Batch current, next;
  bool more = read(current);
  while (more) {
    bool nextMore = false;
    std::exception_ptr readFailure;
    std::thread reader([&] {
      try {
        nextMore = read(next);
      } catch (...) {
        readFailure = std::current_exception();
      }
    });
    try {
      parse(current);
    } catch (...) {
      reader.join();
      throw;
    }
    reader.join();
    if (readFailure) std::rethrow_exception(readFailure);
    std::swap(current, next);
    more = nextMore;
  }
}

// Calls part(p) for every p in [0, parts) on the threads; a failure is rethrown when all
// have ended, the earliest part's, so that the line names the first bad record of the
// file whichever thread met it first.
template <typename Part>
void RunPartsInOrder(int threads, std::size_t parts, Part&& part) {
  std::vector<std::exception_ptr> failures(parts);
  ParallelFor(threads, static_cast<std::int64_t>(parts), [&](std::int64_t p) {
    try {
      part(static_cast<std::size_t>(p));
    } catch (...) {
      failures[static_cast<std::size_t>(p)] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Decompressed text of a VCF's body in whole lines: what follows the last newline read
// waits for the next batch.
struct TextBatch {
  std::string text;
  std::size_t size = 0;  // bytes of whole lines
};

class BodyText {
 public:
  explicit BodyText(VcfFile& file) : file_(file) {}
  bool Read(TextBatch& batch) {
    batch.text.resize(kBatchBytes + carry_.size());
    std::memcpy(batch.text.data(), carry_.data(), carry_.size());
    std::size_t size = carry_.size();
    while (!atEnd_ && size < kBatchBytes) {
      const std::int64_t got = file_.ReadBytes(batch.text.data() + size, batch.text.size() - size);
      if (got == 0) atEnd_ = true;
      size += static_cast<std::size_t>(got);
    }
    std::size_t whole = size;
    if (!atEnd_) {
      const char* last = static_cast<const char*>(memrchr(batch.text.data(), '\n', size));
      // A line longer than a batch grows the next one.
      whole = last == nullptr ? 0 : static_cast<std::size_t>(last - batch.text.data()) + 1;
    }
    carry_.assign(batch.text.data() + whole, size - whole);
    batch.size = whole;
    return whole > 0 || !carry_.empty();
  }

 private:
  VcfFile& file_;
  std::string carry_;
  bool atEnd_ = false;
};

// Calls each(line) for the non-empty lines that start in [begin, end) of text.
template <typename Each>
void ForEachLine(const char* text, std::size_t size, std::size_t begin, std::size_t end, Each&& each) {
  // A part starts at the first line that starts in it.
  if (begin > 0) {
    const char* newline = static_cast<const char*>(std::memchr(text + begin - 1, '\n', size - begin + 1));
    begin = newline == nullptr ? size : static_cast<std::size_t>(newline - text) + 1;
  }
  while (begin < end) {
    const char* newline = static_cast<const char*>(std::memchr(text + begin, '\n', size - begin));
    const std::size_t stop = newline == nullptr ? size : static_cast<std::size_t>(newline - text);
    std::size_t length = stop - begin;
    if (length > 0 && text[begin + length - 1] == '\r') --length;
    if (length > 0) each(text + begin, length);
    begin = stop + 1;
  }
}

void ScanTextSequentially(VcfFile& file, const VcfInput& input, int threads, VcfScan& scan) {
  Reusable<VcfRecordParser> parsers([&] { return std::make_unique<VcfRecordParser>(file, input); });
  BodyText body(file);
  ReadWhileParsing<TextBatch>([&](TextBatch& batch) { return body.Read(batch); },
                              [&](const TextBatch& batch) {
    const std::size_t parts = static_cast<std::size_t>(threads) * 2;
    const std::size_t first = scan.pieces.size();
    scan.pieces.resize(first + parts);
    RunPartsInOrder(threads, parts, [&](std::size_t part) {
      std::unique_ptr<VcfRecordParser> parser = parsers.Take();
      VcfPiece& piece = scan.pieces[first + part];
      const std::size_t begin = batch.size * part / parts;
      const std::size_t end = batch.size * (part + 1) / parts;
      ForEachLine(batch.text.data(), batch.size, begin, end, [&](const char* line, std::size_t length) {
        kstring_t view{length, length, const_cast<char*>(line)};
        AddRecord(piece, scan.bytesPerSnp, [&](PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
          return parser->ParseLine(view, marker, packed, counts);
        });
      });
      parsers.Give(std::move(parser));
    });
  });
}

// A parser and a view of records for one thread at a time.
struct BcfWorker {
  BcfWorker(const VcfFile& file, const VcfInput& input) : parser(file, input) {}
  VcfRecordParser parser;
  BcfRecordView view;
};

// A record that fails the checks of htslib's reader.
struct DamagedRecord {
  std::string where;
  std::string what;
};

// The records of a BCF split from its decompressed stream and decoded on the threads,
// each with a parser and a view of its own, while the threads read the next batch.
void ScanBcfStream(VcfFile& file, const VcfInput& input, int threads, VcfScan& scan) {
  Reusable<BcfWorker> workers([&] { return std::make_unique<BcfWorker>(file, input); });
  const bcf_hdr_t& header = *file.header();
  BcfStream stream(file);
  const std::size_t tasks = static_cast<std::size_t>(threads) * 2;
  const std::size_t chunkBytes = std::max<std::size_t>(kBatchBytes / tasks, std::size_t{1} << 18);
  BcfBatch current, next;
  bool more = stream.Plan(current, kBatchBytes, chunkBytes);
  if (more) {
    RunPartsInOrder(threads, current.chunks.size(), [&](std::size_t c) { stream.ReadChunk(current, c); });
    stream.Split(current);
  }
  while (more) {
    const bool nextMore = !current.damagedAfter && stream.Plan(next, kBatchBytes, chunkBytes);
    const std::size_t count = current.starts.size();
    const std::size_t parts = std::min(count, tasks);
    const std::size_t first = scan.pieces.size();
    scan.pieces.resize(first + parts);
    try {
      // The parts come first: a bad record fails the run before a read error after it.
      RunPartsInOrder(threads, parts + next.chunks.size(), [&](std::size_t task) {
        if (task >= parts) return stream.ReadChunk(next, task - parts);
        std::unique_ptr<BcfWorker> worker = workers.Take();
        VcfPiece& piece = scan.pieces[first + task];
        for (std::size_t r = count * task / parts; r < count * (task + 1) / parts; ++r) {
          bcf1_t& record = worker->view.Point(current.bytes.get() + current.starts[r]);
          std::string fault = BcfRecordFault(header, record);
          if (!fault.empty()) throw DamagedRecord{BcfRecordLocation(header, record), std::move(fault)};
          AddRecord(piece, scan.bytesPerSnp, [&](PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
            return worker->parser.ParseRecord(record, marker, packed, counts);
          });
        }
        workers.Give(std::move(worker));
      });
    } catch (const DamagedRecord& damaged) {
      RefuseDamagedBcf(file.path(), damaged.where, damaged.what);
    }
    if (current.damagedAfter) RefuseDamagedBcf(file.path(), "", "a record's lengths are damaged or its last record is cut short");
    if (nextMore) stream.Split(next);
    std::swap(current, next);
    more = nextMore;
  }
}

struct OwnedLine {
  kstring_t text = KS_INITIALIZE;
  OwnedLine() = default;
  OwnedLine(const OwnedLine&) = delete;
  OwnedLine& operator=(const OwnedLine&) = delete;
  ~OwnedLine() { ks_free(&text); }
};

// A region reader and a parser over its own header, for one thread at a time.
struct RegionWorker {
  explicit RegionWorker(const std::string& path, const VcfInput& input) : reader(path), parser(reader.file(), input) {}
  VcfRegionReader reader;
  VcfRecordParser parser;
  RecordPtr record{bcf_init()};
  OwnedLine line;
};

// The regions of the file's index, or none when it has too few bins to keep the threads
// busy (dense records under an index of wide bins).
struct RegionPlan {
  std::vector<VcfRegion> regions;
  std::int64_t indexedRecords = -1;
};

RegionPlan PlanRegions(const std::string& path, int threads) {
  VcfRegionReader planner(path);
  RegionPlan plan{planner.Regions(threads * 8), planner.IndexedRecords()};
  if (plan.regions.size() < static_cast<std::size_t>(threads) * 2) plan.regions.clear();
  return plan;
}

// Regions cover every record of an index that matches its file: one that was made for
// another file, or a record beyond its contig's length, shows in the count.
void CheckEveryRecordRead(const std::string& path, const RegionPlan& plan, const VcfScan& scan) {
  std::int64_t read = 0;
  for (const VcfPiece& piece : scan.pieces) read += piece.records;
  if (plan.indexedRecords >= 0 && read != plan.indexedRecords) {
    ThrowFileError(path, "its index counts " + std::to_string(plan.indexedRecords) + " records, its regions hold " +
                             std::to_string(read) + " (an index of another file, or records beyond a contig's "
                             "length); index it again");
  }
}

void ScanByRegions(VcfFile& file, const VcfInput& input, int threads, const std::vector<VcfRegion>& regions,
                   VcfScan& scan) {
  Reusable<RegionWorker> workers([&] { return std::make_unique<RegionWorker>(file.path(), input); });
  scan.pieces.resize(regions.size());
  const bool bcf = file.isBcf();
  ParallelFor(threads, static_cast<std::int64_t>(regions.size()), [&](std::int64_t r) {
    std::unique_ptr<RegionWorker> worker = workers.Take();
    VcfPiece& piece = scan.pieces[static_cast<std::size_t>(r)];
    worker->reader.Start(regions[static_cast<std::size_t>(r)]);
    for (;;) {
      if (bcf ? !worker->reader.NextRecord(*worker->record) : !worker->reader.NextLine(worker->line.text)) break;
      AddRecord(piece, scan.bytesPerSnp, [&](PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
        return bcf ? worker->parser.ParseRecord(*worker->record, marker, packed, counts)
                   : worker->parser.ParseLine(worker->line.text, marker, packed, counts);
      });
    }
    workers.Give(std::move(worker));
  });
}

}  // namespace

std::int64_t VcfScan::snps() const {
  std::int64_t count = 0;
  for (const VcfPiece& piece : pieces) count += static_cast<std::int64_t>(piece.markers.size());
  return count;
}

VcfScan ScanVcf(VcfFile& file, const VcfInput& input, int threads) {
  VcfScan scan;
  scan.bytesPerSnp = (bcf_hdr_nsamples(file.header()) + 3) / 4;
  RegionPlan plan;
  // An index can only point into a bgzipped file.
  const bool bgzipped = hts_get_format(file.file())->compression == bgzf;
  if (threads > 1 && bgzipped && HasVcfIndex(file.path())) plan = PlanRegions(file.path(), threads);
  scan.byRegions = !plan.regions.empty();
  if (scan.byRegions) {
    ScanByRegions(file, input, threads, plan.regions, scan);
    CheckEveryRecordRead(file.path(), plan, scan);
  } else {
    if (file.isBcf()) {
      ScanBcfStream(file, input, threads, scan);
    } else {
      file.UseThreads(threads);
      ScanTextSequentially(file, input, threads, scan);
    }
  }
  return scan;
}

}  // namespace pairscreen
