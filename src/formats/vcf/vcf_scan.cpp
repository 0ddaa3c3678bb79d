#include "formats/vcf/vcf_scan.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/run_error.h"
#include "exec/parallel_for.h"

namespace pairscreen {
namespace {

// Text (or records) read before the threads parse it: large enough that each thread's
// share is far more work than handing it out.
constexpr std::size_t kBatchBytes = std::size_t{32} << 20;
constexpr std::size_t kBatchRecords = 1 << 16;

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

// Lines of a VCF's body, one buffer for all.
struct LineBatch {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // offset, length
  void Clear() {
    text.clear();
    lines.clear();
  }
};

struct OwnedLine {
  kstring_t text = KS_INITIALIZE;
  OwnedLine() = default;
  OwnedLine(const OwnedLine&) = delete;
  OwnedLine& operator=(const OwnedLine&) = delete;
  ~OwnedLine() { ks_free(&text); }
};

bool ReadLineBatch(VcfFile& file, kstring_t& line, LineBatch& batch) {
  batch.Clear();
  while (batch.text.size() < kBatchBytes && file.NextLine(line)) {
    if (line.l == 0) continue;
    batch.lines.emplace_back(batch.text.size(), line.l);
    batch.text.append(line.s, line.l);
  }
  return !batch.lines.empty();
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

void ScanTextSequentially(VcfFile& file, const VcfInput& input, int threads, VcfScan& scan) {
  Reusable<VcfRecordParser> parsers([&] { return std::make_unique<VcfRecordParser>(file, input); });
  LineBatch batch;
  OwnedLine line;
  while (ReadLineBatch(file, line.text, batch)) {
    const std::size_t count = batch.lines.size();
    const std::size_t parts = std::min<std::size_t>(count, static_cast<std::size_t>(threads) * 2);
    const std::size_t first = scan.pieces.size();
    scan.pieces.resize(first + parts);
    ParallelFor(threads, static_cast<std::int64_t>(parts), [&](std::int64_t part) {
      std::unique_ptr<VcfRecordParser> parser = parsers.Take();
      VcfPiece& piece = scan.pieces[first + static_cast<std::size_t>(part)];
      const std::size_t begin = count * static_cast<std::size_t>(part) / parts;
      const std::size_t end = count * static_cast<std::size_t>(part + 1) / parts;
      for (std::size_t l = begin; l < end; ++l) {
        kstring_t view{batch.lines[l].second, batch.lines[l].second, batch.text.data() + batch.lines[l].first};
        AddRecord(piece, scan.bytesPerSnp, [&](PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
          return parser->ParseLine(view, marker, packed, counts);
        });
      }
      parsers.Give(std::move(parser));
    });
  }
}

void ScanBcfSequentially(VcfFile& file, const VcfInput& input, int threads, VcfScan& scan) {
  Reusable<VcfRecordParser> parsers([&] { return std::make_unique<VcfRecordParser>(file, input); });
  std::vector<RecordPtr> batch;
  for (;;) {
    std::size_t count = 0, bytes = 0;
    while (count < kBatchRecords && bytes < kBatchBytes) {
      if (count == batch.size()) batch.emplace_back(bcf_init());
      if (!file.NextRecord(*batch[count])) break;
      bytes += batch[count]->shared.l + batch[count]->indiv.l;
      ++count;
    }
    if (count == 0) break;
    const std::size_t parts = std::min<std::size_t>(count, static_cast<std::size_t>(threads) * 2);
    const std::size_t first = scan.pieces.size();
    scan.pieces.resize(first + parts);
    ParallelFor(threads, static_cast<std::int64_t>(parts), [&](std::int64_t part) {
      std::unique_ptr<VcfRecordParser> parser = parsers.Take();
      VcfPiece& piece = scan.pieces[first + static_cast<std::size_t>(part)];
      for (std::size_t r = count * static_cast<std::size_t>(part) / parts; r < count * static_cast<std::size_t>(part + 1) / parts; ++r) {
        AddRecord(piece, scan.bytesPerSnp, [&](PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
          return parser->ParseRecord(*batch[r], marker, packed, counts);
        });
      }
      parsers.Give(std::move(parser));
    });
    if (count < kBatchRecords && bytes < kBatchBytes) break;
  }
}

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
  if (threads > 1 && HasVcfIndex(file.path())) plan = PlanRegions(file.path(), threads);
  scan.byRegions = !plan.regions.empty();
  if (scan.byRegions) {
    ScanByRegions(file, input, threads, plan.regions, scan);
    CheckEveryRecordRead(file.path(), plan, scan);
  } else {
    file.UseThreads(threads);
    if (file.isBcf()) {
      ScanBcfSequentially(file, input, threads, scan);
    } else {
      ScanTextSequentially(file, input, threads, scan);
    }
  }
  return scan;
}

}  // namespace pairscreen
