#include "engine/parallel_input.h"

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

#include "common/run_clock.h"
#include "common/run_error.h"
#include "engine/parallel_for.h"
#include "input/line_reader.h"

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
  const std::size_t target = std::max(kMinChunkBytes, file.size() / (static_cast<std::size_t>(threads) * 8) + 1);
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

// The first fault found in a chunk.
struct ChunkFault {
  std::int64_t line = INT64_MAX;  // 0-based
  LineFault fault;
  bool phenotypeMismatch = false;
  std::int32_t phenotype = 0;
};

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

ChunkFault EarliestFault(const std::vector<ChunkFault>& faults) {
  ChunkFault earliest;
  for (const ChunkFault& fault : faults) {
    if (fault.line < earliest.line) earliest = fault;
  }
  return earliest;
}

void ThrowChunkFault(const std::string& file, std::int32_t snps, const ChunkFault& fault,
                     const SampleCensus& census) {
  if (fault.phenotypeMismatch) {
    CheckPhenotype(file, fault.line + 1, fault.phenotype, census.phenotypes[fault.line], census.firstFile);
  }
  ThrowLineFault(file, fault.line + 1, snps, fault.fault);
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

// Sets the genotype bits of the rows of one chunk. Rows are collected in batches and
// stored SNP by SNP, so that a batch touches each SNP's planes once instead of every row
// touching every SNP. Words that the chunk shares with its neighbours (the first and last
// word of each group) are set atomically; the rest belong to this chunk alone.
class ChunkBitWriter {
 public:
  ChunkBitWriter(PlaneArena& arena, const SampleCensus& census, const std::vector<std::int32_t>& indices,
                 std::int64_t firstRow, std::int64_t endRow, std::int32_t firstSnp, std::int32_t snps)
      : arena_(arena), census_(census), indices_(indices), firstSnp_(firstSnp), snps_(snps) {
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
    rows_.resize(static_cast<std::size_t>(batchRows_));
  }

  // Where the next row's genotype codes go.
  std::uint8_t* Slot() { return codes_.data() + static_cast<std::size_t>(used_) * snps_; }

  // Takes the row whose codes were written to Slot().
  void Commit(std::int64_t row) {
    const int k = GroupOfPhenotype(census_.phenotypes[row]);
    const std::int32_t sample = indices_[row];
    const std::int32_t word = sample / 64;
    RowTarget& target = rows_[used_];
    target.offset[0] = arena_.PlaneOffset(0, k) + word;
    target.offset[1] = arena_.PlaneOffset(1, k) + word;
    target.bit = Word{1} << (sample % 64);
    target.shared = word == firstWord_[k] || word == lastWord_[k];
    if (++used_ == batchRows_) Flush();
  }

  void Flush() {
    const std::int64_t stride = arena_.strideWords();
    for (std::int32_t j = 0; j < snps_; ++j) {
      Word* base = arena_.snp(firstSnp_) + j * stride;
      const std::uint8_t* codes = codes_.data() + j;
      for (int r = 0; r < used_; ++r) {
        const std::uint8_t code = codes[static_cast<std::size_t>(r) * snps_];
        if (code > 1) continue;  // genotype 2 is what the other two planes leave
        const RowTarget& target = rows_[r];
        Word* word = base + target.offset[code];
        if (target.shared) {
          std::atomic_ref<Word>(*word).fetch_or(target.bit, std::memory_order_relaxed);
        } else {
          *word |= target.bit;
        }
      }
    }
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 18;
  struct RowTarget {
    std::int64_t offset[2];
    Word bit;
    bool shared;
  };

  PlaneArena& arena_;
  const SampleCensus& census_;
  const std::vector<std::int32_t>& indices_;
  std::int32_t firstSnp_;
  std::int32_t snps_;
  std::int32_t firstWord_[2];
  std::int32_t lastWord_[2];
  int batchRows_ = 1;
  int used_ = 0;
  std::vector<std::uint8_t> codes_;
  std::vector<RowTarget> rows_;
};

}  // namespace

SampleCensus ParallelCountSamples(FileListStream& list, std::int32_t n, std::int32_t p1, int threads) {
  SampleCensus census;
  list.Rewind();
  if (!list.NextName(census.firstFile)) ThrowFileError(list.name(), "the list names no data file");
  std::printf("%s\n", census.firstFile.c_str());
  const MappedFile file(census.firstFile);
  const std::vector<LineChunk> chunks = SplitIntoChunks(file, n, threads);
  census.phenotypes.resize(static_cast<std::size_t>(n));
  std::vector<ChunkFault> faults(chunks.size());
  ParallelFor(threads, static_cast<std::int64_t>(chunks.size()), [&](std::int64_t c) {
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(p1));
    ForEachLine(chunks[c], n, [&](std::int64_t row, std::string_view line) {
      const LineFault fault = ParseDataLine(line, p1, census.phenotypes[row], codes.data());
      if (fault.kind == LineFault::Kind::kNone) return true;
      faults[c].line = row;
      faults[c].fault = fault;
      return false;
    });
  });
  const ChunkFault fault = EarliestFault(faults);
  if (fault.line != INT64_MAX) ThrowLineFault(census.firstFile, fault.line + 1, p1, fault.fault);
  if (LinesIn(chunks) < n) ThrowFirstFileShort(census.firstFile, LinesIn(chunks), n);
  FinishCensus(n, census);
  return census;
}

void ParallelLoadGenotypes(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                           const SampleCensus& census, PlaneArena& arena, int threads) {
  list.Rewind();
  const RunClockReading start = ReadRunClock();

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
  while (list.NextName(name)) {
    if (static_cast<std::int32_t>(files.size()) >= dataSize.files) {
      ThrowFileError(list.name(), "the list changed during the run");
    }
    FileTask task;
    task.name = name;
    task.firstSnp = firstSnp;
    task.snps = dataSize.snps(static_cast<std::int32_t>(files.size()));
    try {
      task.file = std::make_unique<MappedFile>(name);
    } catch (const RunError&) {
      unopened = name;
      break;
    }
    task.chunks = SplitIntoChunks(*task.file, n, threads);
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
  const std::vector<std::int32_t> indices = SampleIndices(census.phenotypes);
  std::vector<ChunkFault> faults(work.size());
  ParallelFor(threads, static_cast<std::int64_t>(work.size()), [&](std::int64_t w) {
    const FileTask& task = files[work[w].file];
    const LineChunk& chunk = task.chunks[work[w].chunk];
    const std::int64_t endRow = std::min<std::int64_t>(chunk.firstLine + chunk.lines, n);
    ChunkBitWriter writer(arena, census, indices, chunk.firstLine, endRow, task.firstSnp, task.snps);
    ForEachLine(chunk, n, [&](std::int64_t row, std::string_view line) {
      std::int32_t phenotype = 0;
      const LineFault fault = ParseDataLine(line, task.snps, phenotype, writer.Slot());
      if (fault.kind != LineFault::Kind::kNone || phenotype != census.phenotypes[row]) {
        faults[w].line = row;
        faults[w].fault = fault;
        faults[w].phenotypeMismatch = fault.kind == LineFault::Kind::kNone;
        faults[w].phenotype = phenotype;
        return false;
      }
      writer.Commit(row);
      return true;
    });
    writer.Flush();
  });

  // Report as the sequential loader would: file by file, each after its console line.
  std::size_t w = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::printf("Loading data in file %zu: %s\n", f + 1, files[f].name.c_str());
    std::vector<ChunkFault> fileFaults;
    for (; w < work.size() && work[w].file == f; ++w) fileFaults.push_back(faults[w]);
    const ChunkFault fault = EarliestFault(fileFaults);
    if (fault.line != INT64_MAX) ThrowChunkFault(files[f].name, files[f].snps, fault, census);
    const std::int64_t lines = LinesIn(files[f].chunks);
    if (lines < n) ThrowDataFileShort(files[f].name, lines, n, census.firstFile);
  }
  if (unopened) ThrowCannotOpenInput(*unopened);
  list.Close();
  const RunClockReading finish = ReadRunClock();
  std::printf("cputime for loading data: %d seconds\n", SecondsBetween(start, finish));
}

}  // namespace pairscreen
