#pragma once
// Reading a data file in large blocks: the dimension scan counts line feeds block by
// block, the census and the loader take the file line by line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen {

// True when name can be opened for reading and is not a directory.
bool IsReadableFile(const std::string& name);

class BlockFile {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 22;

  // Throws "can't open input file NAME" when the file cannot be opened.
  explicit BlockFile(std::string name);
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Reads up to size bytes; returns the bytes read, 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t size);
  const std::string& name() const { return name_; }
  // Size of a regular file when it was opened; 0 for other files.
  std::size_t size() const { return size_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::size_t size_ = 0;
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
