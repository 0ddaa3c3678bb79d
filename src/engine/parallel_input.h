#pragma once
// Parallel reading of the data files: each file is mapped, split at line feeds into
// chunks that threads parse with the same line checks as the sequential readers. The
// first fault in file and line order is reported, with the same message and after the
// same console lines, so both programs fail alike.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/plane_arena.h"
#include "input/input.h"

namespace pairscreen {

// A data file's bytes, mapped read-only (or read, where mapping is impossible).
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

// The census of the first data file, read in parallel; prints the same lines as the
// sequential census.
SampleCensus ParallelCountSamples(FileListStream& list, std::int32_t n, std::int32_t p1, int threads);

// Loads every data file into the arena, in parallel over files and chunks of files.
void ParallelLoadGenotypes(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                           const SampleCensus& census, PlaneArena& arena, int threads);

}  // namespace pairscreen
