/*
 * Provides the checked file output that the dataset writers share, plus two side files with a
 * fixed layout. A DataFile is opened by its constructor, filled by Write and ended by one Close,
 * after which it takes no more writes. The destructor closes the file only when an exception
 * skipped Close, and then ignores the result.
 */
#include "dataset_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace pairscreen::tools {

DataFile::DataFile(const std::filesystem::path& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) Fail("cannot create");
}

DataFile::~DataFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void DataFile::Write(const char* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) Fail("cannot write");
}

void DataFile::Close() {
  std::FILE* file = file_;
  // Cleared before fclose, which releases the stream even when it fails; otherwise the destructor
  // would close it again after Fail throws.
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail("cannot finish writing");
}

void DataFile::Fail(const char* what) const {
  throw std::runtime_error(std::string(what) + " '" + path_.string() + "': " + std::strerror(errno));
}

void MakeDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create directory '" + dir.string() + "': " + ec.message());
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("'" + dir.string() + "' exists and is not a directory");
  }
}

std::string_view LineEnd(const Options& o) { return o.crlf ? std::string_view("\r\n") : "\n"; }

void WriteStrata(const Options& o, const std::filesystem::path& dir) {
  std::string text = "FID IID STRATUM\n";
  for (std::uint64_t r = 0; r < o.samples; ++r) {
    // Numbered from 1 like the .fam names, so row 0 is "fam1 id1".
    const std::string n = std::to_string(r + 1);
    text += "fam" + n + " id" + n + " " + StratumOf(r) + "\n";
  }
  DataFile file(dir / "strata.txt");
  file.Write(text);
  file.Close();
}

void WritePlanted(const std::vector<SnpPair>& planted, const std::filesystem::path& dir) {
  std::string text;
  // With no planted pairs the text stays empty and an empty file is still created.
  for (const SnpPair& pair : planted) text += std::to_string(pair.a) + " " + std::to_string(pair.b) + "\n";
  DataFile file(dir / "planted.txt");
  file.Write(text);
  file.Close();
}

}  // namespace pairscreen::tools
