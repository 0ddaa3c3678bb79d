#pragma once
// The files of make-dataset: checked writes, the directory, the line end, and the lines
// of fields that the text members of every format are made of.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataset_model.h"
#include "dataset_options.h"

namespace pairscreen::tools {

// A file written in binary mode whose every failure throws std::runtime_error naming it.
class DataFile {
 public:
  explicit DataFile(const std::filesystem::path& path);
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile();

  void Write(const char* data, std::size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Reports a failure to finish the file.
  void Close();

 private:
  [[noreturn]] void Fail(const char* what) const;

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// Creates dir and its parents when missing; throws when it is not a directory.
void MakeDirectory(const std::filesystem::path& dir);

std::string_view LineEnd(const Options& o);

// Writes the lines that fields(index, line) makes for index = 0 .. count - 1, the fields
// separated by --separator and each line ended by --line-end.
template <typename Fields>
void WriteLines(const Options& o, const std::filesystem::path& path, std::uint64_t count, Fields fields) {
  const std::string_view eol = LineEnd(o);
  std::string text;
  std::vector<std::string> line;
  DataFile file(path);
  for (std::uint64_t i = 0; i < count; ++i) {
    line.clear();
    fields(i, line);
    for (std::size_t f = 0; f < line.size(); ++f) {
      if (f > 0) text.push_back(o.separator);
      text.append(line[f]);
    }
    text.append(eol);
    if (text.size() >= (std::size_t{1} << 20)) {
      file.Write(text);
      text.clear();
    }
  }
  file.Write(text);
  file.Close();
}

// planted.txt: one "snpA snpB" line per planted pair, whatever the format.
void WritePlanted(const std::vector<SnpPair>& planted, const std::filesystem::path& dir);
// strata.txt of --strata-shift: FID IID STRATUM of every sample, as the .fam names them.
void WriteStrata(const Options& o, const std::filesystem::path& dir);

}  // namespace pairscreen::tools
