#pragma once
// Reading an input file of any format: opening one that must be a regular file, reading
// it in large blocks (the text format's dimension scan counts line feeds block by block
// and its parallel reader reads ranges of it) and line by line (the text format's census
// and loader, the text members of a PLINK fileset). A file whose content changes while
// the run reads it (its size, modification time or identity differ from what was seen
// when it was opened, or it ends before or after that size) ends the run.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen {

// What the run knows of a file's content: a file whose stamp changes between the passes,
// or during one, has changed under the run.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// True when the open file `fd` still has `stamp`.
bool StillStamped(int fd, const FileStamp& stamp);

// The stamp of the file `path` names now, without opening it; nullopt when it cannot be
// examined (the reader that opens it says why).
std::optional<FileStamp> StampOfPath(const std::string& path);

// How a format names its input files in error lines: each keeps the wording its users
// know.
struct InputFileNaming {
  // The name as an error line shows it.
  std::string (*shown)(const std::string& name);
  // The whole line for a file that cannot be opened, from its shown name and errno.
  std::string (*cannotOpen)(const std::string& shown, int error);
  // A directory is reported as a file that cannot be opened (true) or as one that is not
  // a regular file (false).
  bool directoryCannotOpen;
};

// "NAME: the file changed while the run read it", the name shown as `naming` shows it.
[[noreturn]] void ThrowFileChanged(const std::string& name, const InputFileNaming& naming);

// Opens name for reading without waiting on a FIFO's writer. Throws naming's cannot-open
// line when it cannot be opened, "NAME: not a regular file" for a FIFO, a device or a
// socket (and a directory unless naming.directoryCannotOpen). Returns the descriptor and
// sets stamp.
int OpenRegularFile(const std::string& name, FileStamp& stamp, const InputFileNaming& naming);

// Throws RunError "PATH: is a directory, not WHAT" or "PATH: not a regular file" when
// path names something other than a regular file (a FIFO or a device could be read
// without end); does nothing when nothing is there, for the caller to say so. For the
// files options name beside the data (checkpoints, shard files, tables).
void RefuseIfNotRegular(const std::string& path, const std::string& what);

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
  // Gives up the descriptor without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

class BlockFile {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 22;

  // Opens the file as OpenRegularFile does.
  BlockFile(std::string name, const InputFileNaming& naming);
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Reads up to size bytes from where the last read ended; returns the bytes read, 0 at
  // the end of the file. Throws when the file ends before or goes on after its size.
  std::size_t Read(char* buffer, std::size_t size);
  // Reads the size bytes at offset, which lie within the file's size; may be called from
  // several threads at once. Throws when the file holds fewer.
  void ReadAt(std::int64_t offset, char* buffer, std::size_t size) const;
  // Throws when the file's stamp is not `expected` (taken when it was scanned).
  void Expect(const FileStamp& expected) const;
  // Throws when the file's stamp now differs from the one it had when opened.
  void CheckUnchanged() const;

  const std::string& name() const { return name_; }
  const FileStamp& stamp() const { return stamp_; }
  std::size_t size() const { return static_cast<std::size_t>(stamp_.size); }

 private:
  [[noreturn]] void ThrowReadError(int error) const;

  std::string name_;
  const InputFileNaming& naming_;
  FileStamp stamp_;  // before fd_: opening the file sets it
  FileDescriptor fd_;
  std::int64_t offset_ = 0;
};

// Lines of a file, without their line feeds; the last line may lack one.
class LineReader {
 public:
  LineReader(std::string name, const InputFileNaming& naming);
  // The next line, valid until the next call; false at the end of the file.
  bool Next(std::string_view& line);
  // 1-based number of the line that Next returned last.
  std::int64_t lineNumber() const { return lineNumber_; }
  const std::string& name() const { return file_.name(); }
  const BlockFile& file() const { return file_; }

 private:
  bool Refill();

  BlockFile file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first byte not yet returned
  std::size_t end_ = 0;    // end of the bytes read
  bool atEnd_ = false;
  std::int64_t lineNumber_ = 0;
};

}  // namespace pairscreen
