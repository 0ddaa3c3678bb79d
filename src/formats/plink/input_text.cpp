#include "formats/plink/input_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/run_error.h"
#include "formats/text/text_input.h"

namespace pairscreen {

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kQuotedPrefix = 80;

bool IsFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no effect on
  // the reads of a regular file.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) ThrowFileError(path, std::string("cannot open: ") + std::strerror(errno));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    ThrowFileError(path, std::string("cannot examine: ") + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) ThrowFileError(path, "not a regular file");
  return file;
}

void RefuseIfNotRegular(const std::string& path, const std::string& what) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) ThrowFileError(path, "is a directory, not " + what);
  if (!S_ISREG(status.st_mode)) ThrowFileError(path, "not a regular file");
}

std::int64_t FileSize(const FileDescriptor& file, const std::string& path) {
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    ThrowFileError(path, std::string("cannot examine: ") + std::strerror(errno));
  }
  return static_cast<std::int64_t>(status.st_size);
}

FileStamp StampOf(const FileDescriptor& file, const std::string& path) {
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    ThrowFileError(path, std::string("cannot examine: ") + std::strerror(errno));
  }
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(status.st_dev);
  stamp.inode = static_cast<std::uint64_t>(status.st_ino);
  stamp.size = static_cast<std::int64_t>(status.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

void ExpectUnchanged(const FileDescriptor& file, const std::string& path, const FileStamp& stamp) {
  if (!StillStamped(file.get(), stamp)) ThrowFileChanged(path);
}

TextLines::TextLines(const std::string& path)
    : path_(path), file_(OpenRegularFile(path)), stamp_(StampOf(file_, path)) {
  buffer_.resize(kReadBlock);
}

void TextLines::SkipByteOrderMark() {
  started_ = true;
  while (end_ - begin_ < 3 && Refill()) {
  }
  if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0) begin_ += 3;
}

bool TextLines::Refill() {
  if (atEof_) return false;
  // Keep the unfinished line at the front, and grow the buffer when it fills it.
  if (begin_ > 0) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  for (;;) {
    const ssize_t got = ::read(file_.get(), buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      ExpectUnchanged(file_, path_, stamp_);
      return true;
    }
    if (got == 0) {
      ExpectUnchanged(file_, path_, stamp_);
      atEof_ = true;
      return false;
    }
    if (errno != EINTR) ThrowFileError(path_, std::string("read error: ") + std::strerror(errno));
  }
}

bool TextLines::Next(std::string_view& line) {
  if (!started_) SkipByteOrderMark();
  std::size_t searched = begin_;
  for (;;) {
    const char* start = buffer_.data() + searched;
    const void* newline = std::memchr(start, '\n', end_ - searched);
    if (newline != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      ++lineNumber_;
      return true;
    }
    const std::size_t searchedFromStart = end_ - begin_;
    if (!Refill()) break;
    searched = searchedFromStart;  // Refill moved the unfinished line to the front
  }
  if (begin_ == end_) return false;
  // The last line has no line feed.
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  ++lineNumber_;
  return true;
}

bool TextLines::NextFields(std::vector<std::string_view>& fields) {
  std::string_view line;
  do {
    if (!Next(line)) return false;
    SplitFields(line, fields);
  } while (fields.empty());
  return true;
}

void TextLines::ExpectFieldCount(const std::vector<std::string_view>& fields, std::size_t count,
                                 std::string_view what) const {
  if (fields.size() == count) return;
  ThrowInputError(path_, lineNumber_,
                  "expected " + std::to_string(count) + " fields " + std::string(what) + ", found " +
                      std::to_string(fields.size()));
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsFieldSeparator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsFieldSeparator(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(EscapedPrefix(text, kQuotedPrefix, true)).append(1, '\'');
  return quoted;
}

std::string SampleKey(std::string_view fid, std::string_view iid) {
  std::string key;
  key.reserve(fid.size() + 1 + iid.size());
  key.append(fid).append(1, '\t').append(iid);
  return key;
}

}  // namespace pairscreen
