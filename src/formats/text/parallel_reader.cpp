/*
 * Reads genotype text files a window of whole lines at a time and parses each window's lines on
 * several threads. Every Fill reads bytes into one buffer, cuts them after a line feed, splits
 * them into chunks and numbers their lines; the reader then parses the chunks in parallel, and
 * each thread writes only to its own chunk's results. ReadShape takes the phenotypes from the
 * first file, and Load checks every file against them while it passes the codes to the sink, so
 * ReadShape has to run first. Errors are kept as values until the files before them are dealt
 * with, so reports follow list order, not thread timing.
 */
#include "formats/text/parallel_reader.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/genotype_sink.h"
#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "formats/text/text_readers.h"
#include "formats/text/text_rules.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
// The programs keep kMinChunkBytes; fuzzers lower it so that tiny files split too.
std::size_t minimumChunkBytes = kMinChunkBytes;
// Bytes one thread reads at a time while the window fills.
constexpr std::size_t kReadBytes = std::size_t{4} << 20;
// Files open at once: a window of many small files keeps each open until it is read.
constexpr std::size_t kMaxFilesPerWindow = 256;

// Chunks that do not end their file stop right after a line feed, so counting line feeds is exact
// for them. The bytes "a\nb" at the end of a file give 2: one line feed, plus the unterminated
// "b".
std::int64_t CountLines(const char* begin, const char* end, bool lastChunk) {
  std::int64_t lines = 0;
  const char* cursor = begin;
  while ((cursor = static_cast<const char*>(std::memchr(cursor, '\n', end - cursor))) != nullptr) {
    ++lines;
    ++cursor;
  }
  // Bytes after the last line feed of the file form one more line.
  if (lastChunk && begin != end && end[-1] != '\n') ++lines;
  return lines;
}

// The exception that `throwing` throws, caught.
template <typename Throwing>
std::exception_ptr Caught(Throwing&& throwing) {
  // Only RunError is turned into a value; anything else, such as a failed allocation, passes
  // through. Holding the error lets a worker thread finish normally and lets the caller choose
  // which of several errors to report.
  try {
    throwing();
  } catch (const RunError&) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

// ---- The window ---------------------------------------------------------------------------

struct LineWindow::Reading {
  // Position in the list, counted from 0; it also indexes the stamps and names_.
  std::int32_t file;
  std::unique_ptr<BlockFile> data;
  // Runs ahead of the lines handed out: bytes carried over to the next window are already counted
  // here, so they are not read twice.
  std::int64_t offset = 0;  // bytes read into windows so far
  std::int64_t lines = 0;   // lines numbered so far
};

// One planned read of at most kReadBytes. Segments of a filling cover separate parts of the
// buffer, which is what lets them be read in parallel without locks.
struct LineWindow::Segment {
  Reading* reading;
  std::int64_t offset;  // in the file
  std::size_t at;       // in the buffer
  std::size_t bytes;
  std::exception_ptr error;
};

// The part of one file that lies in the window. It holds buffer offsets, not pointers, because
// ReadPieces may replace the buffer by a larger one while pieces exist.
struct LineWindow::Piece {
  Reading* reading;
  std::size_t begin, end;  // in the buffer
  bool endsFile;
};

LineWindow::LineWindow(int threads, std::int64_t maxLines, NextName next, const std::vector<FileStamp>& stamps)
    : threads_(threads < 1 ? 1 : threads), maxLines_(maxLines), next_(std::move(next)), stamps_(stamps) {}

// Defined here, where Reading is a complete type, because files_ owns its Reading objects through
// unique_ptr.
LineWindow::~LineWindow() = default;

// Returns false both at the end of the list and on an error; only the error sets failure_, and
// callers tell the two apart by that.
bool LineWindow::OpenNextFile() {
  const std::int32_t file = nextFile_;
  std::string name;
  if (listEnded_) return false;
  std::exception_ptr error = Caught([&] {
    if (!next_(name)) {
      listEnded_ = true;
      return;
    }
    auto reading = std::make_unique<Reading>();
    reading->file = file;
    reading->data = std::make_unique<BlockFile>(name, TextFileNaming());
    files_.push_back(std::move(reading));
  });
  if (error) {
    // The last member is false because the file was never opened: Load then rethrows the error
    // without announcing the file.
    failure_ = {error, file, name, false};
    return false;
  }
  if (listEnded_) return false;
  ++nextFile_;
  // Stored before the stamp is compared, since Load looks the name up through NameOf to announce a
  // file that turns out to have changed.
  names_.push_back(name);
  // Checked against the scan's stamp once opened: a change is reported after the line
  // that announces the file.
  const BlockFile& data = *files_.back()->data;
  // A file beyond the scanned ones has no stamp to match and counts as changed too. The comparison
  // has to come before any reading, because ReadPieces takes the file's length from its stamp.
  if (static_cast<std::size_t>(file) >= stamps_.size() || !(data.stamp() == stamps_[file])) {
    files_.pop_back();
    failure_ = {Caught([&] { ThrowFileChanged(name, TextFileNaming()); }), file, name, true};
    return false;
  }
  return true;
}

// Carries out the planned reads. Segments stand in file order, so the first error met in the loop
// after the reads belongs to the earliest file, whichever thread failed first. It may replace a
// failure that OpenNextFile has just set, which is right because that one concerns a later file.
void LineWindow::ReadSegments(std::vector<Segment>& segments) {
  ParallelFor(threads_, static_cast<std::int64_t>(segments.size()), [&](std::int64_t s) {
    Segment& segment = segments[s];
    segment.error = Caught([&] { segment.reading->data->ReadAt(segment.offset, buffer_.get() + segment.at, segment.bytes); });
  });
  for (const Segment& segment : segments) {
    if (!segment.error) continue;
    failure_ = {segment.error, segment.reading->file, segment.reading->data->name(), true};
    return;
  }
}

void LineWindow::SplitIntoChunks(const Piece& piece, std::size_t filled) {
  const char* const bytes = buffer_.get();
  // Aims at about eight chunks per thread so that uneven chunks balance out. With 64 MiB filled
  // and 4 threads the target is 64 MiB / 32 + 1 = 2097153 bytes; with 8 MiB filled the minimum of
  // 1 MiB applies instead.
  const std::size_t target = std::max(minimumChunkBytes, filled / (static_cast<std::size_t>(threads_) * 8) + 1);
  for (std::size_t cursor = piece.begin; cursor < piece.end;) {
    std::size_t stop = cursor + std::min(target, piece.end - cursor);
    // A cut inside the piece moves forward to just after the next line feed, so no line is split
    // between chunks, and a line longer than the target simply makes its chunk longer.
    if (stop < piece.end) {
      const void* lineFeed = std::memchr(bytes + stop, '\n', piece.end - stop);
      stop = lineFeed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes) + 1 : piece.end;
    }
    // The line number and count stay 0 until NumberLines fills them in. The pointers lead into the
    // window's buffer, so a chunk must not be used after the next Fill.
    chunks_.push_back({bytes + cursor, bytes + stop, 0, 0, piece.reading->file});
    chunkEndsFile_.push_back(piece.endsFile && stop == piece.end);
    cursor = stop;
  }
}

// Fills the buffer from offset `used` onwards and returns how many bytes it then holds. Each round
// first plans segments across as many files as fit, then reads them all at once; a second round
// happens only when the buffer had to grow.
std::size_t LineWindow::ReadPieces(std::vector<Piece>& pieces, std::size_t used) {
  std::vector<Segment> segments;
  for (;;) {
    while (used < capacity_) {
      // The next file is opened only once the current one is planned to its end, so every piece
      // but the last ends its file.
      if (pieces.empty() || pieces.back().endsFile) {
        if (pieces.size() >= kMaxFilesPerWindow || !OpenNextFile()) break;
        pieces.push_back({files_.back().get(), used, used, false});
      }
      Piece& piece = pieces.back();
      Reading& reading = *piece.reading;
      const std::int64_t left = reading.data->stamp().size - reading.offset;
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(capacity_ - used)));
      // Nothing is read yet. A take of 10 MiB becomes segments of 4, 4 and 2 MiB.
      for (std::size_t part = 0; part < take; part += kReadBytes) {
        segments.push_back({&reading, reading.offset + static_cast<std::int64_t>(part), used + part,
                            std::min(kReadBytes, take - part), nullptr});
      }
      reading.offset += static_cast<std::int64_t>(take);
      used += take;
      piece.end = used;
      // An empty file satisfies this at once: it gets a piece without bytes, hence no chunk, but
      // is still closed and reported with 0 lines.
      piece.endsFile = reading.offset == reading.data->stamp().size;
    }
    ReadSegments(segments);
    segments.clear();
    // Pieces of the failed file and of later ones are dropped, while those before it stay and are
    // whole to their ends, so their lines can still be checked before the failure is reported.
    if (failure_.error) {
      while (!pieces.empty() && pieces.back().reading->file >= failure_.file) pieces.pop_back();
      return used;
    }
    if (pieces.empty() || pieces.back().endsFile) return used;
    // The window is full: it ends after the last line feed of its last file.
    Piece& last = pieces.back();
    // The search stays within the last piece; a line feed of an earlier file says nothing about
    // where this file's lines end.
    const void* lineFeed = ::memrchr(buffer_.get() + last.begin, '\n', last.end - last.begin);
    if (lineFeed == nullptr && last.begin == 0) {
      // One line fills the window: the window grows to hold it.
      auto larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
      std::memcpy(larger.get(), buffer_.get(), used);
      buffer_ = std::move(larger);
      capacity_ *= 2;
      continue;
    }
    // If the last piece spans offsets 0 to 1000 and its last line feed is at 899, the cut is 900
    // and 100 bytes are carried over. A piece without any line feed that starts further back is
    // carried over whole, and the next window begins with it.
    const std::size_t cut = lineFeed != nullptr
                                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer_.get()) + 1
                                : last.begin;
    carried_ = last.end - cut;
    carryFrom_ = cut;
    last.end = cut;
    return used;
  }
}

void LineWindow::NumberLines(const std::vector<Piece>& pieces) {
  ParallelFor(threads_, static_cast<std::int64_t>(chunks_.size()), [&](std::int64_t c) {
    chunks_[c].lines = CountLines(chunks_[c].begin, chunks_[c].end, chunkEndsFile_[c]);
  });
  // Lines are numbered file by file; those at or beyond maxLines are not handed out.
  std::size_t kept = 0;
  std::size_t piece = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    while (pieces[piece].reading->file != chunks_[c].file) ++piece;
    Reading& reading = *pieces[piece].reading;
    chunks_[c].firstLine = reading.lines;
    reading.lines += chunks_[c].lines;
    // A chunk that straddles maxLines_ is kept whole, so users of a chunk must stop at the limit
    // themselves, as ForEachLine does.
    if (chunks_[c].firstLine < maxLines_) chunks_[kept++] = chunks_[c];
  }
  chunks_.resize(kept);
}

void LineWindow::CloseDoneFiles(const std::vector<Piece>& pieces) {
  // A file whose end, or whose first maxLines lines, the window holds is done.
  for (const Piece& piece : pieces) {
    Reading& reading = *piece.reading;
    if (!piece.endsFile && reading.lines < maxLines_) continue;
    // Checked after the last read of the file, so a change made while it was being read is
    // noticed. The result is only recorded; the reader throws when the file's turn comes.
    const bool changed = Caught([&] { reading.data->CheckUnchanged(); }) != nullptr;
    done_.push_back({reading.file, reading.data->name(), std::min(reading.lines, maxLines_), changed});
    // The rest of a file beyond its first maxLines lines is not read.
    if (!piece.endsFile) carried_ = 0;
  }
  // At most one file, the one the window ends in, stays open for the next filling. Fill relies on
  // this when it gives the carried bytes to files_.front().
  std::erase_if(files_, [&](const std::unique_ptr<Reading>& reading) {
    const bool done = std::any_of(done_.begin(), done_.end(), [&](const DoneFile& d) { return d.file == reading->file; });
    return done || (failure_.error && reading->file >= failure_.file);
  });
  if (files_.empty()) carried_ = 0;
}

// Returns true while there is something to process. A failure met during a filling does not hide
// the files before it: this call still hands those out, and the next one returns false. Callers
// therefore have to look at failure() after their loop.
bool LineWindow::Fill() {
  chunks_.clear();
  chunkEndsFile_.clear();
  done_.clear();
  if (failure_.error) return false;
  if (!buffer_) {
    capacity_ = kWindowBytes;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  // The unfinished line of the last filling goes to the front.
  if (carried_ > 0) std::memmove(buffer_.get(), buffer_.get() + carryFrom_, carried_);
  std::vector<Piece> pieces;
  // The carried bytes become the start of this file's piece, and ReadPieces goes on behind them.
  if (!files_.empty()) pieces.push_back({files_.front().get(), 0, carried_, false});
  const std::size_t used = carried_;
  carried_ = 0;
  const std::size_t filled = ReadPieces(pieces, used);
  for (const Piece& piece : pieces) SplitIntoChunks(piece, filled);
  NumberLines(pieces);
  CloseDoneFiles(pieces);
  // A window can have finished files but no chunks, for example when it holds only empty files; it
  // still has to be handed out so that they get checked.
  return !chunks_.empty() || !done_.empty();
}

const std::string& LineWindow::NameOf(std::int32_t file) const { return names_[static_cast<std::size_t>(file)]; }

void SetMinimumChunkBytesForTesting(std::size_t bytes) { minimumChunkBytes = bytes; }

// ---- The reader ---------------------------------------------------------------------------

namespace {

// Calls visit(lineIndex, line) for the chunk's lines below maxLines; stops when it
// returns false.
template <typename Visit>
void ForEachLine(const LineChunk& chunk, std::int64_t maxLines, Visit&& visit) {
  const char* cursor = chunk.begin;
  for (std::int64_t index = chunk.firstLine; cursor < chunk.end && index < maxLines; ++index) {
    const void* found = std::memchr(cursor, '\n', chunk.end - cursor);
    const char* lineEnd = found != nullptr ? static_cast<const char*>(found) : chunk.end;
    // The view leaves out the line feed but keeps a carriage return before it, if there is one.
    if (!visit(index, std::string_view(cursor, lineEnd - cursor))) return;
    cursor = lineEnd + 1;
  }
}

// Index of every row among the rows of its own group.
std::vector<std::int32_t> SampleIndices(const std::vector<std::int32_t>& phenotypes) {
  // Rows of groups A, B, B, A get the indices 0, 0, 1, 1. Within a group the indices follow row
  // order, so a run of consecutive rows covers a run of consecutive indices; ChunkBatcher depends
  // on that.
  std::vector<std::int32_t> indices(phenotypes.size());
  std::int32_t next[2] = {0, 0};
  for (std::size_t row = 0; row < phenotypes.size(); ++row) {
    indices[row] = next[GroupOfPhenotype(phenotypes[row])]++;
  }
  return indices;
}

// Collects the rows of one chunk in batches for the store. Words that the chunk shares
// with its neighbours (the first and last word of each group) are marked shared; the rest
// belong to this chunk alone.
class ChunkBatcher {
 public:
  ChunkBatcher(GenotypeSink& sink, const SampleCensus& census, const std::vector<std::int32_t>& indices,
               std::int64_t firstRow, std::int64_t endRow, std::int32_t firstSnp, std::int32_t snps)
      : sink_(sink), census_(census), indices_(indices), firstSnp_(firstSnp), snps_(snps) {
    // Finds the first and last 64-sample word of each group in this chunk; -1 means the group has
    // no row here. If a group's indices run from 100 to 300, its words are 1 to 4: neighbouring
    // chunks may also write words 1 and 4, but 2 and 3 lie wholly inside.
    for (int k = 0; k < 2; ++k) firstWord_[k] = lastWord_[k] = -1;
    for (std::int64_t row = firstRow; row < endRow; ++row) {
      const int k = GroupOfPhenotype(census.phenotypes[row]);
      const std::int32_t word = indices[row] / 64;
      if (firstWord_[k] < 0) firstWord_[k] = word;
      lastWord_[k] = word;
    }
    const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(snps));
    // A batch holds as many rows as fit in 1 MiB, but at least 1 and at most 128: 1000 SNPs give
    // 128 rows, 100000 give 10, and 2000000 give 1. The minimum of 1 for rowBytes avoids a
    // division by zero.
    batchRows_ = static_cast<int>(std::clamp<std::size_t>(kBatchBytes / rowBytes, 1, 128));
    codes_.resize(static_cast<std::size_t>(batchRows_) * rowBytes);
    slots_.resize(static_cast<std::size_t>(batchRows_));
  }

  // Where the next row's genotype codes go.
  std::uint8_t* Slot() { return codes_.data() + static_cast<std::size_t>(used_) * snps_; }

  // Takes the row whose codes were written to Slot().
  void Commit(std::int64_t row) {
    const int k = GroupOfPhenotype(census_.phenotypes[row]);
    const std::int32_t sample = indices_[row];
    const std::int32_t word = sample / 64;
    slots_[used_] = RowSlot{k, sample, word == firstWord_[k] || word == lastWord_[k]};
    if (++used_ == batchRows_) Flush();
  }

  // Commit calls this when a batch is full, and the owner must call it once more after the last
  // row, as the destructor does not. The arrays are refilled once StoreRows has returned.
  void Flush() {
    if (used_ > 0) sink_.StoreRows(RowBatch{firstSnp_, snps_, used_, codes_.data(), slots_.data()});
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

  GenotypeSink& sink_;
  const SampleCensus& census_;
  const std::vector<std::int32_t>& indices_;
  std::int32_t firstSnp_;
  std::int32_t snps_;
  std::int32_t firstWord_[2];
  std::int32_t lastWord_[2];
  int batchRows_ = 1;
  int used_ = 0;
  std::vector<std::uint8_t> codes_;
  std::vector<RowSlot> slots_;
};

// The earliest fault the chunks of `file` found, if any.
RowsRead FaultOf(std::int32_t file, const std::vector<LineChunk>& chunks, const std::vector<RowsRead>& faults) {
  // `faults` runs parallel to `chunks`, so one index serves both.
  std::vector<RowsRead> own;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (chunks[c].file == file) own.push_back(faults[c]);
  }
  return EarliestFault(own);
}

}  // namespace

ParallelTextReader::ParallelTextReader(int threads, std::string listName)
    : threads_(threads < 1 ? 1 : threads), list_(std::move(listName)) {}

Dataset ParallelTextReader::ReadShape(RunLog& log) {
  dataSize_ = ScanDataSize(list_.name(), log);
  const std::int32_t n = dataSize_.rows(0);
  const std::int32_t p = ReportDataSize(dataSize_, log);
  const std::int32_t snps = dataSize_.snps(0);
  const std::string first = FirstDataFile(list_, log);
  bool given = false;
  // The window is given a list of just one name, the first data file; the second call ends that
  // list.
  LineWindow window(threads_, n, [&](std::string& name) {
    if (given) return false;
    name = first;
    given = true;
    return true;
  }, dataSize_.stamps);
  std::vector<std::int32_t> phenotypes(static_cast<std::size_t>(n));
  RowsRead found;
  while (!found.faulty() && window.Fill()) {
    const std::vector<LineChunk>& chunks = window.chunks();
    std::vector<RowsRead> faults(chunks.size());
    ParallelFor(threads_, static_cast<std::int64_t>(chunks.size()), [&](std::int64_t c) {
      // Scratch space for the parser: this pass keeps only the phenotypes, and Load parses the
      // codes again.
      std::vector<std::uint8_t> codes(static_cast<std::size_t>(snps));
      ForEachLine(chunks[c], n, [&](std::int64_t row, std::string_view line) {
        const LineFault fault = ParseDataLine(line, snps, phenotypes[row], codes.data());
        if (fault.kind == LineFault::Kind::kNone) return true;
        faults[c].faultLine = row;
        faults[c].fault = fault;
        return false;
      });
    });
    found = EarliestFault(faults);
    for (const LineWindow::DoneFile& done : window.done()) {
      // Comes before the line faults are used, since faults found in a file that changed
      // underneath the reader would mislead.
      if (done.changed) ThrowFileChanged(done.name, TextFileNaming());
      found.rows = done.rows;
    }
  }
  // A fault already found in the lines takes precedence over a failure to read further.
  if (!found.faulty() && window.failure() != nullptr) std::rethrow_exception(window.failure()->error);
  census_ = FinishCensus(first, snps, n, found, std::move(phenotypes), log);
  return TextDataset(dataSize_, p, census_);
}

void ParallelTextReader::Load(GenotypeSink& sink, RunLog& log) {
  list_.Rewind();
  const RunClockReading start = ReadRunClock();
  const std::int32_t n = dataSize_.rows(0);
  std::vector<std::int32_t> firstSnp(static_cast<std::size_t>(dataSize_.files) + 1, 0);
  // Running sum of the SNP counts: files with 10, 20 and 5 SNPs start at 0, 10 and 30, and the
  // extra last entry is the total of 35.
  for (std::int32_t f = 0; f < dataSize_.files; ++f) firstSnp[f + 1] = firstSnp[f] + dataSize_.snps(f);
  const std::vector<std::int32_t> indices = SampleIndices(census_.phenotypes);

  std::int32_t listed = 0;
  LineWindow window(threads_, n, [&](std::string& name) {
    if (!list_.NextName(name)) return false;
    // Thrown before the surplus file is opened.
    if (++listed > dataSize_.files) ThrowFileError(ShownName(list_.name()), "the list changed during the run");
    return true;
  }, dataSize_.stamps);

  // Files are announced and checked in list order, as the streaming reader does: each
  // once its lines are all read, or when a fault in it is found.
  std::int32_t announced = 0;
  // Announces every file up to `file` that has not been announced yet, so repeated calls log
  // nothing twice.
  auto announce = [&](std::int32_t file) {
    for (; announced <= file; ++announced) log.LoadingFile(announced + 1, window.NameOf(announced));
  };
  while (window.Fill()) {
    const std::vector<LineChunk>& chunks = window.chunks();
    std::vector<RowsRead> faults(chunks.size());
    ParallelFor(threads_, static_cast<std::int64_t>(chunks.size()), [&](std::int64_t c) {
      const LineChunk& chunk = chunks[c];
      const std::int32_t snps = dataSize_.snps(chunk.file);
      const std::int64_t endRow = std::min<std::int64_t>(chunk.firstLine + chunk.lines, n);
      // Each chunk has its own batcher, so the threads share only the sink, which receives
      // StoreRows calls from several of them at once.
      ChunkBatcher batcher(sink, census_, indices, chunk.firstLine, endRow, firstSnp[chunk.file], snps);
      ForEachLine(chunk, n, [&](std::int64_t row, std::string_view line) {
        std::int32_t phenotype = 0;
        const LineFault fault = ParseDataLine(line, snps, phenotype, batcher.Slot());
        if (fault.kind != LineFault::Kind::kNone || phenotype != census_.phenotypes[row]) {
          faults[c].faultLine = row;
          faults[c].fault = fault;
          // Set only when the line itself parsed well, so that a malformed line is not also
          // reported as a phenotype mismatch.
          faults[c].phenotypeMismatch = fault.kind == LineFault::Kind::kNone;
          faults[c].phenotype = phenotype;
          return false;
        }
        batcher.Commit(row);
        return true;
      });
      // Also reached after a fault, in which case the good rows before it are still stored.
      batcher.Flush();
    });
    // The files of this window in list order: those done, and the one it ends in.
    std::vector<std::int32_t> files;
    for (const LineChunk& chunk : chunks) {
      if (files.empty() || files.back() != chunk.file) files.push_back(chunk.file);
    }
    // A finished file may have no chunk in this window, as an empty one does, so both sources are
    // merged, sorted and stripped of duplicates.
    for (const LineWindow::DoneFile& done : window.done()) files.push_back(done.file);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const std::int32_t file : files) {
      const RowsRead fault = FaultOf(file, chunks, faults);
      const auto done = std::find_if(window.done().begin(), window.done().end(),
                                     [&](const LineWindow::DoneFile& d) { return d.file == file; });
      // A file without a fault whose end is still to come is left for a later window, where its
      // row count will be known.
      if (!fault.faulty() && done == window.done().end()) continue;
      announce(file);
      if (done != window.done().end() && done->changed) ThrowFileChanged(done->name, TextFileNaming());
      RowsRead found = fault;
      if (done != window.done().end()) found.rows = done->rows;
      CheckLoadedFile(window.NameOf(file), dataSize_.snps(file), n, found, census_);
    }
  }
  // By now every file before the failing one has been checked, so an earlier fault has already
  // been reported.
  if (const LineWindow::Failure* failure = window.failure(); failure != nullptr) {
    if (failure->afterOpening) announce(failure->file);
    std::rethrow_exception(failure->error);
  }
  list_.Close();
  log.LoadSeconds(SecondsBetween(start, ReadRunClock()));
}

}  // namespace pairscreen
