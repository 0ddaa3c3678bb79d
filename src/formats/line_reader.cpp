/*
 * Reads regular files in blocks or lines and throws when a file changes during the run. Opening
 * takes a stamp of the file's identity, size and modification time, and later reads and checks are
 * held against it. LineReader sits on BlockFile: Next hands out views into one buffer, and Refill
 * moves the unfinished line to the front before reading more.
 */
#include "formats/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {

namespace {

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::int64_t>(info.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace

// Asks the open descriptor, so it sees the file being read even if its path now names another;
// StampOfPath follows the path instead.
bool StillStamped(int fd, const FileStamp& stamp) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && StampOf(info) == stamp;
}

std::optional<FileStamp> StampOfPath(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return StampOf(info);
}

void ThrowFileChanged(const std::string& name, const InputFileNaming& naming) {
  ThrowFileError(naming.shown(name), "the file changed while the run read it");
}

int OpenRegularFile(const std::string& name, FileStamp& stamp, const InputFileNaming& naming) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) throw RunError(naming.cannotOpen(naming.shown(name), errno));
  // A read-only open of a directory can succeed, so the error code is supplied here by hand.
  if (S_ISDIR(info.st_mode) && naming.directoryCannotOpen) throw RunError(naming.cannotOpen(naming.shown(name), EISDIR));
  if (!S_ISREG(info.st_mode)) ThrowFileError(naming.shown(name), "not a regular file");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  stamp = StampOf(info);
  // Until this release, every throw above closes the descriptor through its owner; from here the
  // caller must close it.
  return fd.Release();
}

void RefuseIfNotRegular(const std::string& path, const std::string& what) {
  struct stat status;
  // A path that cannot be examined passes silently; only an existing directory or special file is
  // refused.
  if (::stat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) ThrowFileError(path, "is a directory, not " + what);
  if (!S_ISREG(status.st_mode)) ThrowFileError(path, "not a regular file");
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Opening fills stamp_ from the same descriptor that later reads use, so no other file can slip in
// between.
BlockFile::BlockFile(std::string name, const InputFileNaming& naming)
    : name_(std::move(name)), naming_(naming), fd_(OpenRegularFile(name_, stamp_, naming_)) {}

void BlockFile::ThrowReadError(int error) const {
  ThrowFileError(naming_.shown(name_), std::string("read error: ") + std::strerror(error));
}

// Loops because one read may return fewer bytes than asked; a short total therefore means end of
// file.
std::size_t BlockFile::Read(char* buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = ::read(fd_.get(), buffer + total, size - total);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowReadError(errno);
    }
    total += static_cast<std::size_t>(got);
  }
  offset_ += static_cast<std::int64_t>(total);
  // Reading past the stamped size means the file grew, and ending before it means it shrank. With
  // a stamp of 100 bytes, two reads of 64 end at offsets 64 and 100 and pass; a file cut to 80
  // ends at 80 and throws.
  if (offset_ > stamp_.size || (total < size && offset_ != stamp_.size)) ThrowFileChanged(name_, naming_);
  return total;
}

// Leaves the file position and offset_ alone, so it can be mixed with Read. The range must lie
// within the file, since reaching the end early is reported as a change.
void BlockFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size) const {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = ::pread(fd_.get(), buffer + total, size - total, static_cast<off_t>(offset + total));
    if (got == 0) ThrowFileChanged(name_, naming_);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowReadError(errno);
    }
    total += static_cast<std::size_t>(got);
  }
}

// Compares with the stamp taken at opening, without asking the system again as CheckUnchanged
// does.
void BlockFile::Expect(const FileStamp& expected) const {
  if (!(stamp_ == expected)) ThrowFileChanged(name_, naming_);
}

void BlockFile::CheckUnchanged() const {
  if (!StillStamped(fd_.get(), stamp_)) ThrowFileChanged(name_, naming_);
}

// One byte beyond the file's size lets a file that fits be read whole in one call, which then also
// sees its end.
LineReader::LineReader(std::string name, const InputFileNaming& naming)
    : file_(std::move(name), naming), buffer_(std::clamp<std::size_t>(file_.size() + 1, 4096, BlockFile::kBlockSize)) {}

bool LineReader::Refill() {
  if (atEnd_) return false;
  // Keep the unfinished line, at the front; a line longer than the buffer doubles it.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  // At least half the buffer is kept free for each read: 3000 bytes kept of 4096 leave 1096, under
  // 2048, so it grows to 8192.
  if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
  const std::size_t got = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) atEnd_ = true;
  end_ += got;
  return got > 0;
}

// The view excludes the newline but keeps a carriage return before it. It is valid only until the
// next call, which may move or reallocate the buffer.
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
    // Measured from the line's start because Refill shifts the line to the front; the search then
    // resumes after the bytes already scanned.
    const std::size_t scanned = end_ - begin_;
    if (!Refill()) break;
    searchFrom = begin_ + scanned;
  }
  // Bytes left at the end of the file form a last line without a newline; a file ending in a
  // newline yields no extra empty line.
  if (begin_ == end_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  ++lineNumber_;
  return true;
}

}  // namespace pairscreen
