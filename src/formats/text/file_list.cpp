/*
 * Hands out the white-space separated names of a list file one at a time. The stream stays open
 * between passes, so a caller can count the names, rewind and read them again, with the stamp
 * taken at opening showing whether the list changed in between.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/run_error.h"
#include "formats/line_reader.h"
#include "formats/text/text_input.h"

namespace pairscreen {

FileListStream::FileListStream(std::string name) : name_(std::move(name)) {
  const int fd = OpenRegularFile(name_, stamp_, TextFileNaming());
  stream_ = ::fdopen(fd, "r");
  // The stream owns the descriptor only once fdopen succeeds; until then it must be closed by
  // hand.
  if (stream_ == nullptr) {
    ::close(fd);
    ThrowCannotOpenInput(ShownName(name_));
  }
}

FileListStream::~FileListStream() { Close(); }

void FileListStream::Rewind() {
  if (!StillStamped(::fileno(stream_), stamp_)) ThrowFileChanged(name_, TextFileNaming());
  // Also clears the end-of-file state that a full first pass leaves behind.
  std::rewind(stream_);
  names_ = 0;
}

bool FileListStream::NextName(std::string& name) {
  std::FILE* stream = stream_;
  int c;
  do {
    c = std::getc(stream);
  } while (c != EOF && IsWhiteSpace(static_cast<unsigned char>(c)));
  if (c == EOF) {
    if (std::ferror(stream)) ThrowFileError(ShownName(name_), "read error");
    return false;
  }
  ++names_;
  name.clear();
  for (; c != EOF && !IsWhiteSpace(static_cast<unsigned char>(c)); c = std::getc(stream)) {
    // Tested before the byte is added, so a name of exactly the limit passes.
    if (name.size() == kMaxNameBytes) {
      ThrowFileError(ShownName(name_), "name " + std::to_string(names_) + " is longer than " +
                                           std::to_string(kMaxNameBytes) + " bytes: " + ShownName(name));
    }
    name += static_cast<char>(c);
  }
  if (name.find('\0') != std::string::npos) {
    ThrowFileError(ShownName(name_), "name " + std::to_string(names_) + " holds a NUL byte: " + ShownName(name));
  }
  return true;
}

// May be called twice: the destructor calls it again after an explicit close.
void FileListStream::Close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

}  // namespace pairscreen
