#include <cstdio>

#include "core/run_error.h"
#include "formats/text/text_input.h"
#include "formats/text/line_reader.h"

namespace pairscreen {

FileListStream::FileListStream(std::string name) : name_(std::move(name)) {
  if (!IsReadableFile(name_)) ThrowCannotOpenInput(name_);
  stream_ = std::fopen(name_.c_str(), "r");
  if (stream_ == nullptr) ThrowCannotOpenInput(name_);
}

FileListStream::~FileListStream() { Close(); }

void FileListStream::Rewind() { std::rewind(stream_); }

bool FileListStream::NextName(std::string& name) {
  std::FILE* stream = stream_;
  int c;
  do {
    c = std::getc(stream);
  } while (c != EOF && IsWhiteSpace(static_cast<unsigned char>(c)));
  if (c == EOF) {
    if (std::ferror(stream)) ThrowFileError(name_, "read error");
    return false;
  }
  name.clear();
  for (; c != EOF && !IsWhiteSpace(static_cast<unsigned char>(c)); c = std::getc(stream)) {
    name += static_cast<char>(c);
  }
  return true;
}

void FileListStream::Close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

}  // namespace pairscreen
