#pragma once
// Reading the text members of a PLINK fileset: opening a file that must be a regular
// file, walking its lines, splitting a line into white-space separated fields, and
// quoting input text in messages without letting a huge line flood them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text/line_reader.h"

namespace pairscreen {

// An open file descriptor, closed at destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens path for reading. Throws RunError "PATH: cannot open: REASON" when it cannot be
// opened (a missing member of a fileset included) and "PATH: not a regular file" for a
// FIFO, device or directory; the open does not block on a FIFO.
FileDescriptor OpenRegularFile(const std::string& path);

// Throws RunError "PATH: is a directory, not WHAT" or "PATH: not a regular file" when
// path names something other than a regular file (a FIFO or a device could be read
// without end); does nothing when nothing is there, for the caller to say so.
void RefuseIfNotRegular(const std::string& path, const std::string& what);

// The size in bytes of an open file; throws RunError naming path on failure.
std::int64_t FileSize(const FileDescriptor& file, const std::string& path);

// The size, modification time and identity of an open file; throws RunError naming path
// on failure.
FileStamp StampOf(const FileDescriptor& file, const std::string& path);

// Throws RunError "PATH: the file changed while the run read it" unless the open file
// still has stamp.
void ExpectUnchanged(const FileDescriptor& file, const std::string& path, const FileStamp& stamp);

// The lines of a text file, read in large blocks. A line ends at '\n'; a '\r' before it
// is left in the line (callers treat it as white space). A UTF-8 byte-order mark at the
// start of the file is skipped. A file whose size, modification time or identity change
// while it is read ends the run.
class TextLines {
 public:
  explicit TextLines(const std::string& path);
  // Sets line to the next line and returns true, or returns false at the end of the file.
  // The view is valid until the next call.
  bool Next(std::string_view& line);
  // Sets fields to those of the next line that has any, skipping blank lines, and
  // returns true, or returns false at the end of the file. Valid until the next call.
  bool NextFields(std::vector<std::string_view>& fields);
  // Throws RunError "PATH:LINE: expected COUNT fields WHAT, found N" for the line last
  // returned unless it has count fields.
  void ExpectFieldCount(const std::vector<std::string_view>& fields, std::size_t count,
                        std::string_view what) const;
  // The 1-based number of the line last returned.
  long long lineNumber() const { return lineNumber_; }
  const std::string& path() const { return path_; }

 private:
  bool Refill();
  void SkipByteOrderMark();

  std::string path_;
  FileDescriptor file_;
  FileStamp stamp_;
  bool started_ = false;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unreturned byte in buffer_
  std::size_t end_ = 0;    // end of the bytes read into buffer_
  bool atEof_ = false;
  long long lineNumber_ = 0;
};

// Splits line at spaces, tabs and carriage returns into fields (no empty fields).
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

// 'TEXT' for a message, cut to its first 80 bytes (followed by "...") when longer, its
// control bytes spelled \xNN as the text format's messages spell them.
std::string Quoted(std::string_view text);

// The key under which a sample is looked up: FID and IID joined by a tab, which a field
// cannot contain.
std::string SampleKey(std::string_view fid, std::string_view iid);

}  // namespace pairscreen
