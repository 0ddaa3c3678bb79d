#include "formats/text/mapped_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "exec/parallel_for.h"
#include "formats/text/line_reader.h"
#include "formats/text/text_readers.h"
#include "formats/text/text_rules.h"
#include "store/genotype_store.h"

namespace pairscreen {

MappedFile::MappedFile(std::string name) : name_(std::move(name)) {
  const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    ThrowCannotOpenInput(name_);
  }
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    void* mapping = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping != MAP_FAILED) {
      data_ = static_cast<const char*>(mapping);
      size_ = static_cast<std::size_t>(info.st_size);
      mapped_ = true;
    }
  }
  ::close(fd);
  if (!mapped_) {
    // Pipes and other unmappable inputs are read whole.
    BlockFile file(name_);
    std::size_t got;
    do {
      copy_.resize(size_ + BlockFile::kBlockSize);
      got = file.Read(copy_.data() + size_, BlockFile::kBlockSize);
      size_ += got;
    } while (got > 0);
    data_ = copy_.data();
  }
}

MappedFile::~MappedFile() {
  if (mapped_) ::munmap(const_cast<char*>(data_), size_);
}

namespace {

// A run of whole lines of one file; firstLine is the 0-based number of its first line.
struct LineChunk {
  const char* begin;
  const char* end;
  std::int64_t firstLine;
  std::int64_t lines;
};

constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
// The programs keep kMinChunkBytes; fuzzers lower it so that tiny files split too.
std::size_t minimumChunkBytes = kMinChunkBytes;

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

// Chunks of about equal size that start right after a line feed, with line numbers; those
// wholly beyond line `maxLines` are dropped, so the last chunk kept tells how many of the
// first `maxLines` lines the file holds.
std::vector<LineChunk> SplitIntoChunks(const MappedFile& file, std::int64_t maxLines, int threads) {
  const char* const begin = file.data();
  const char* const end = begin + file.size();
  const std::size_t target = std::max(minimumChunkBytes, file.size() / (static_cast<std::size_t>(threads) * 8) + 1);
  std::vector<LineChunk> chunks;
  for (const char* cursor = begin; cursor < end;) {
    const char* stop = cursor + std::min<std::size_t>(target, end - cursor);
    if (stop < end) {
      const void* lineFeed = std::memchr(stop, '\n', end - stop);
      stop = lineFeed != nullptr ? static_cast<const char*>(lineFeed) + 1 : end;
    }
    chunks.push_back({cursor, stop, 0, 0});
    cursor = stop;
  }
  ParallelFor(threads, static_cast<std::int64_t>(chunks.size()), [&](std::int64_t c) {
    chunks[c].lines = CountLines(chunks[c].begin, chunks[c].end, chunks[c].end == end);
  });
  std::int64_t line = 0;
  std::size_t kept = 0;
  for (; kept < chunks.size() && line < maxLines; ++kept) {
    chunks[kept].firstLine = line;
    line += chunks[kept].lines;
  }
  chunks.resize(kept);
  return chunks;
}

std::int64_t LinesIn(const std::vector<LineChunk>& chunks) {
  return chunks.empty() ? 0 : chunks.back().firstLine + chunks.back().lines;
}

// Calls visit(lineIndex, line) for the chunk's lines below maxLines; stops when it
// returns false.
template <typename Visit>
void ForEachLine(const LineChunk& chunk, std::int64_t maxLines, Visit&& visit) {
  const char* cursor = chunk.begin;
  for (std::int64_t index = chunk.firstLine; cursor < chunk.end && index < maxLines; ++index) {
    const void* found = std::memchr(cursor, '\n', chunk.end - cursor);
    const char* lineEnd = found != nullptr ? static_cast<const char*>(found) : chunk.end;
    if (!visit(index, std::string_view(cursor, lineEnd - cursor))) return;
    cursor = lineEnd + 1;
  }
}

// What a file's chunks found, as one finding: the earliest fault and the rows present.
RowsRead FileFinding(const std::vector<LineChunk>& chunks, const std::vector<RowsRead>& faults,
                     std::int64_t n) {
  RowsRead found = EarliestFault(faults);
  found.rows = std::min<std::int64_t>(LinesIn(chunks), n);
  return found;
}

// Index of every row among the rows of its own group.
std::vector<std::int32_t> SampleIndices(const std::vector<std::int32_t>& phenotypes) {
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
    for (int k = 0; k < 2; ++k) firstWord_[k] = lastWord_[k] = -1;
    for (std::int64_t row = firstRow; row < endRow; ++row) {
      const int k = GroupOfPhenotype(census.phenotypes[row]);
      const std::int32_t word = indices[row] / 64;
      if (firstWord_[k] < 0) firstWord_[k] = word;
      lastWord_[k] = word;
    }
    const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(snps));
    batchRows_ = static_cast<int>(std::clamp<std::size_t>(kBatchBytes / rowBytes, 1, 64));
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

  void Flush() {
    if (used_ > 0) sink_.StoreRows(RowBatch{firstSnp_, snps_, used_, codes_.data(), slots_.data()});
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 18;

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

}  // namespace

void SetMinimumChunkBytesForTesting(std::size_t bytes) { minimumChunkBytes = bytes; }

MappedTextReader::MappedTextReader(int threads, std::string listName)
    : threads_(threads < 1 ? 1 : threads), list_(std::move(listName)) {}

Dataset MappedTextReader::ReadShape(RunLog& log) {
  dataSize_ = ScanDataSize(list_.name(), log);
  const std::int32_t n = dataSize_.rows(0);
  const std::int32_t p = ReportDataSize(dataSize_, log);
  const std::int32_t snps = dataSize_.snps(0);
  const std::string first = FirstDataFile(list_, log);
  const MappedFile file(first);
  const std::vector<LineChunk> chunks = SplitIntoChunks(file, n, threads_);
  std::vector<std::int32_t> phenotypes(static_cast<std::size_t>(n));
  std::vector<RowsRead> faults(chunks.size());
  ParallelFor(threads_, static_cast<std::int64_t>(chunks.size()), [&](std::int64_t c) {
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(snps));
    ForEachLine(chunks[c], n, [&](std::int64_t row, std::string_view line) {
      const LineFault fault = ParseDataLine(line, snps, phenotypes[row], codes.data());
      if (fault.kind == LineFault::Kind::kNone) return true;
      faults[c].faultLine = row;
      faults[c].fault = fault;
      return false;
    });
  });
  census_ = FinishCensus(first, snps, n, FileFinding(chunks, faults, n), std::move(phenotypes), log);
  return TextDataset(dataSize_, p, census_);
}

void MappedTextReader::Load(GenotypeSink& sink, RunLog& log) {
  list_.Rewind();
  const RunClockReading start = ReadRunClock();
  const std::int32_t n = dataSize_.rows(0);

  // Open the files in list order; one that cannot be opened ends the opening there, and
  // is reported once the files before it have been checked.
  struct FileTask {
    std::string name;
    std::unique_ptr<MappedFile> file;
    std::int32_t firstSnp = 0;
    std::int32_t snps = 0;
    std::vector<LineChunk> chunks;
  };
  std::vector<FileTask> files;
  std::optional<std::string> unopened;
  std::string name;
  std::int32_t firstSnp = 0;
  while (list_.NextName(name)) {
    if (static_cast<std::int32_t>(files.size()) >= dataSize_.files) {
      ThrowFileError(list_.name(), "the list changed during the run");
    }
    FileTask task;
    task.name = name;
    task.firstSnp = firstSnp;
    task.snps = dataSize_.snps(static_cast<std::int32_t>(files.size()));
    try {
      task.file = std::make_unique<MappedFile>(name);
    } catch (const RunError&) {
      unopened = name;
      break;
    }
    task.chunks = SplitIntoChunks(*task.file, n, threads_);
    firstSnp += task.snps;
    files.push_back(std::move(task));
  }

  struct ChunkRef {
    std::size_t file;
    std::size_t chunk;
  };
  std::vector<ChunkRef> work;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t c = 0; c < files[f].chunks.size(); ++c) work.push_back({f, c});
  }
  const std::vector<std::int32_t> indices = SampleIndices(census_.phenotypes);
  std::vector<RowsRead> faults(work.size());
  ParallelFor(threads_, static_cast<std::int64_t>(work.size()), [&](std::int64_t w) {
    const FileTask& task = files[work[w].file];
    const LineChunk& chunk = task.chunks[work[w].chunk];
    const std::int64_t endRow = std::min<std::int64_t>(chunk.firstLine + chunk.lines, n);
    ChunkBatcher batcher(sink, census_, indices, chunk.firstLine, endRow, task.firstSnp, task.snps);
    ForEachLine(chunk, n, [&](std::int64_t row, std::string_view line) {
      std::int32_t phenotype = 0;
      const LineFault fault = ParseDataLine(line, task.snps, phenotype, batcher.Slot());
      if (fault.kind != LineFault::Kind::kNone || phenotype != census_.phenotypes[row]) {
        faults[w].faultLine = row;
        faults[w].fault = fault;
        faults[w].phenotypeMismatch = fault.kind == LineFault::Kind::kNone;
        faults[w].phenotype = phenotype;
        return false;
      }
      batcher.Commit(row);
      return true;
    });
    batcher.Flush();
  });

  // Report as the streaming reader would: file by file, each after its console line.
  std::size_t w = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    log.LoadingFile(static_cast<std::int32_t>(f + 1), files[f].name);
    std::vector<RowsRead> fileFaults;
    for (; w < work.size() && work[w].file == f; ++w) fileFaults.push_back(faults[w]);
    CheckLoadedFile(files[f].name, files[f].snps, n, FileFinding(files[f].chunks, fileFaults, n), census_);
  }
  if (unopened) ThrowCannotOpenInput(*unopened);
  list_.Close();
  log.LoadSeconds(SecondsBetween(start, ReadRunClock()));
}

}  // namespace pairscreen
