#pragma once
// The parallel reader's window on the data files: files are read one after another, in
// list order, by several threads at once into one bounded buffer of whole lines, and
// each filling of the buffer is handed to the threads in chunks of lines. Memory stays at
// the buffer's size (kWindowBytes, or twice the longest line when a line is longer),
// whatever the size or the number of the files; no file is mapped, so a file truncated
// while it is read is a clear error, not a fatal signal.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/line_reader.h"

namespace pairscreen {

// Bytes of data text the window holds before it grows for a longer line.
constexpr std::size_t kWindowBytes = std::size_t{64} << 20;

// A run of whole lines of one file; firstLine is the 0-based number of its first line.
struct LineChunk {
  const char* begin;
  const char* end;
  std::int64_t firstLine;
  std::int64_t lines;
  std::int32_t file;  // 0-based position of the file in the list
};

class LineWindow {
 public:
  // Yields the next file name; false at the end of the list.
  using NextName = std::function<bool(std::string&)>;

  // Reads the first maxLines lines of each file named by next, whose stamps must be
  // stamps[position]. Files are opened as the window reaches them.
  LineWindow(int threads, std::int64_t maxLines, NextName next, const std::vector<FileStamp>& stamps);
  ~LineWindow();
  LineWindow(const LineWindow&) = delete;
  LineWindow& operator=(const LineWindow&) = delete;

  // Fills the window with the next lines; false once every file is read.
  bool Fill();
  // The window's lines, in list and line order, none at or beyond line maxLines.
  const std::vector<LineChunk>& chunks() const { return chunks_; }

  // A file whose lines the window has reached the end of (or the first maxLines of).
  struct DoneFile {
    std::int32_t file;
    std::string name;
    std::int64_t rows;  // lines present, up to maxLines
    bool changed;       // its stamp changed while it was read
  };
  // Those completed by the last Fill, in list order.
  const std::vector<DoneFile>& done() const { return done_; }

  // A failure that stopped the filling: the files before `file` are whole in the window,
  // its own lines and those of the files after it are not. `afterOpening` tells a file
  // that was opened (and changed) from one that could not be opened at all.
  struct Failure {
    std::exception_ptr error;
    std::int32_t file = -1;
    std::string name;
    bool afterOpening = false;
  };
  const Failure* failure() const { return failure_.error ? &failure_ : nullptr; }

  // The name of a file the window has opened.
  const std::string& NameOf(std::int32_t file) const;

 private:
  struct Reading;
  struct Segment;
  struct Piece;

  bool OpenNextFile();
  // Reads files into the window after its first `used` bytes; returns the bytes filled.
  std::size_t ReadPieces(std::vector<Piece>& pieces, std::size_t used);
  void ReadSegments(std::vector<Segment>& segments);
  void SplitIntoChunks(const Piece& piece, std::size_t filled);
  void NumberLines(const std::vector<Piece>& pieces);
  void CloseDoneFiles(const std::vector<Piece>& pieces);

  int threads_;
  std::int64_t maxLines_;
  NextName next_;
  const std::vector<FileStamp>& stamps_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::vector<std::string> names_;  // of the files opened, in list order
  std::size_t carried_ = 0;       // bytes of an unfinished line at the buffer's start
  std::size_t carryFrom_ = 0;     // where those bytes were at the end of the last fill
  std::vector<std::unique_ptr<Reading>> files_;  // the file being read first, if any
  std::int32_t nextFile_ = 0;
  bool listEnded_ = false;
  std::vector<LineChunk> chunks_;
  std::vector<bool> chunkEndsFile_;
  std::vector<DoneFile> done_;
  Failure failure_;
};

// Sets the smallest chunk the reader splits a file into (1 MiB in the programs), so that a
// test can split files of a few lines into several chunks. Not thread-safe: call it
// before a run.
void SetMinimumChunkBytesForTesting(std::size_t bytes);

}  // namespace pairscreen
