/*
 * Serves a file as blocks and, on top of them, as lines. Lines are views into one buffer whose
 * unread part lies between two offsets; when no line feed is left there, that part moves to the
 * front and more is read behind it, which is why a returned line does not outlast the next call.
 */
#include "formats/text/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {

bool IsReadableFile(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         ::access(name.c_str(), R_OK) == 0;
}

BlockFile::BlockFile(std::string name) : name_(std::move(name)) {
  fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) ThrowCannotOpenInput(name_);
  if (S_ISREG(info.st_mode) && info.st_size > 0) size_ = static_cast<std::size_t>(info.st_size);
}

BlockFile::~BlockFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t BlockFile::Read(char* buffer, std::size_t size) {
  std::size_t total = 0;
  // A single read may return less than asked, so this goes on until the buffer is full; a short
  // total therefore means the end of the file.
  while (total < size) {
    const ssize_t got = ::read(fd_, buffer + total, size - total);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(name_, std::string("read error: ") + std::strerror(errno));
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

// A file of 100 bytes gets a buffer of 4096, and one larger than a block gets a block.
LineReader::LineReader(std::string name)
    : file_(std::move(name)), buffer_(std::clamp<std::size_t>(file_.size() + 1, 4096, BlockFile::kBlockSize)) {}

bool LineReader::Refill() {
  if (atEnd_) return false;
  // Keep the unfinished line, at the front; a line longer than the buffer doubles it.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  // With 3000 of 4096 bytes kept, the buffer grows to 8192. Room must remain, as a read of 0 bytes
  // would be taken for the end of the file.
  if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
  const std::size_t got = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) atEnd_ = true;
  end_ += got;
  return got > 0;
}

bool LineReader::Next(std::string_view& line) {
  std::size_t searchFrom = begin_;
  for (;;) {
    const void* found = std::memchr(buffer_.data() + searchFrom, '\n', end_ - searchFrom);
    if (found != nullptr) {
      const std::size_t lineEnd = static_cast<const char*>(found) - buffer_.data();
      line = std::string_view(buffer_.data() + begin_, lineEnd - begin_);
      begin_ = lineEnd + 1;
      ++lineNumber_;
      return true;
    }
    const std::size_t scanned = end_ - begin_;
    if (!Refill()) break;
    // The kept bytes hold no line feed, so only the new ones are searched.
    searchFrom = begin_ + scanned;
  }
  // "a\nb" still yields "b" here, while "a\n" leaves nothing and yields no empty last line.
  if (begin_ == end_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  ++lineNumber_;
  return true;
}

}  // namespace pairscreen
