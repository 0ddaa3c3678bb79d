#pragma once
// Reading a data file in large blocks: the dimension scan counts line feeds block by
// block, the census and the loader take the file line by line, the parallel reader reads
// ranges of it. Every data file must be a regular file, and one whose content changes
// while the run reads it (its size, modification time or identity differ from what the
// dimension scan saw, or it ends before or after that size) ends the run.

#include <sys/types.h>

#include <cstdint>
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

// "NAME: the file changed while the run read it".
[[noreturn]] void ThrowFileChanged(const std::string& name);

// Opens name for reading without waiting on a FIFO's writer. Throws "can't open input file
// NAME" when it cannot be opened or is a directory, "NAME: not a regular file" for a FIFO,
// a device or a socket. Returns the descriptor and sets stamp.
int OpenRegularFile(const std::string& name, FileStamp& stamp);

class BlockFile {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 22;

  // Opens the file as OpenRegularFile does.
  explicit BlockFile(std::string name);
  ~BlockFile();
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
  std::string name_;
  int fd_ = -1;
  FileStamp stamp_;
  std::int64_t offset_ = 0;
};

// Lines of a file, without their line feeds; the last line may lack one.
class LineReader {
 public:
  explicit LineReader(std::string name);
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
