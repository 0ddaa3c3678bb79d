#pragma once
// A data file's bytes for the mapped reader: mapped read-only, or read whole where
// mapping is impossible.

#include <cstddef>
#include <string>
#include <vector>

namespace pairscreen {

class MappedFile {
 public:
  // Throws "can't open input file NAME" when the file cannot be opened.
  explicit MappedFile(std::string name);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<char> copy_;
};

// Sets the smallest chunk the reader splits a file into (1 MiB in the programs), so that a
// test can split files of a few lines into several chunks. Not thread-safe: call it
// before a run.
void SetMinimumChunkBytesForTesting(std::size_t bytes);

}  // namespace pairscreen
