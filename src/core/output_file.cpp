/*
 * Writes text through one stdio stream and turns a failed open, write or close into an exception
 * naming the file. Writes are buffered, so a full disk may show only in Close, which therefore
 * checks the flush, the sync and the close. A failed write closes and clears the stream, so no
 * write may follow it.
 */
#include "core/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {

OutputFile::OutputFile(std::string name, std::string shownName)
    : name_(shownName.empty() ? name : std::move(shownName)) {
  stream_ = std::fopen(name.c_str(), "w");
  if (stream_ == nullptr) {
    throw RunError("can't create output file " + name_ + ": " + std::strerror(errno));
  }
}

OutputFile::OutputFile(std::FILE* stream, std::string shownName) : name_(std::move(shownName)), stream_(stream) {}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void OutputFile::ThrowWriteError(int error) {
  // The error comes in by value, so fclose can't change the reason reported.
  std::fclose(stream_);
  stream_ = nullptr;
  throw RunError("error writing output file " + name_ + ": " + std::strerror(error));
}

void OutputFile::Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(stream_, format, args);
  va_end(args);
  if (written < 0) ThrowWriteError(errno);
}

void OutputFile::PrintRaw(const char* text, std::size_t length) {
  if (std::fwrite(text, 1, length, stream_) != length) ThrowWriteError(errno);
}

int FormatFixed(double value, char* buffer, std::size_t size) {
  if (std::isnan(value)) return std::snprintf(buffer, size, "nan");
  return std::snprintf(buffer, size, "%f", value);
}

void OutputFile::PrintFixed(double value) {
  // The longest %f, that of -DBL_MAX, takes 1 + 309 + 1 + 6 = 317 characters plus the terminator.
  char buffer[400];
  const int length = FormatFixed(value, buffer, sizeof buffer);
  PrintRaw(buffer, static_cast<std::size_t>(length));
}

void OutputFile::Close(bool toDisk) {
  std::FILE* stream = stream_;
  // Cleared before anything can throw, so that the destructor does not close the stream again.
  stream_ = nullptr;
  errno = 0;
  bool flushFailed = std::fflush(stream) != 0 || std::ferror(stream);
  // A file system that cannot sync this file (EINVAL, EROFS) has nothing to wait for.
  if (!flushFailed && toDisk && ::fsync(::fileno(stream)) != 0 && errno != EINVAL && errno != EROFS) {
    flushFailed = true;
  }
  // Saved before fclose can overwrite errno.
  const int flushError = errno;
  const bool closeFailed = std::fclose(stream) != 0;
  if (flushFailed || closeFailed) {
    throw RunError("error writing output file " + name_ + ": " +
                   std::strerror(flushError != 0 ? flushError : errno));
  }
}

}  // namespace pairscreen
