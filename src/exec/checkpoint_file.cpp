#include "exec/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/replaced_file.h"
#include "core/run_error.h"
#include "formats/line_reader.h"

namespace pairscreen {
namespace {

// The number is the layout of the tiles it keeps: 2 added the sampled interaction p-values.
constexpr char kMagic[] = "pairscreen checkpoint 2\n";
constexpr char kMagicName[] = "pairscreen checkpoint ";
constexpr std::size_t kRecordHead = 2 * sizeof(std::uint32_t);
constexpr std::size_t kQueuedBytes = std::size_t{4} << 20;
constexpr std::size_t kQueuedTiles = 256;
constexpr auto kSyncPeriod = std::chrono::milliseconds(250);

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The next whole record at `offset` (its bytes and where the one after starts), or false
// at the end or at a torn or damaged record.
bool NextRecord(const std::string& bytes, std::size_t& offset, std::string& payload) {
  if (bytes.size() - offset < kRecordHead) return false;
  std::uint32_t length, crc;
  std::memcpy(&length, bytes.data() + offset, sizeof length);
  std::memcpy(&crc, bytes.data() + offset + sizeof length, sizeof crc);
  if (bytes.size() - offset - kRecordHead < length) return false;
  const char* data = bytes.data() + offset + kRecordHead;
  if (Checksum(data, length) != crc) return false;
  payload.assign(data, length);
  offset += kRecordHead + length;
  return true;
}

// A record: the payload's length and CRC-32, then the payload.
std::string Framed(const std::string& payload) {
  std::string record(kRecordHead, '\0');
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  const std::uint32_t crc = Checksum(payload.data(), payload.size());
  std::memcpy(record.data(), &length, sizeof length);
  std::memcpy(record.data() + sizeof length, &crc, sizeof crc);
  return record + payload;
}

}  // namespace

CheckpointFile::CheckpointFile(std::string path, const std::string& fingerprint)
    : path_(std::move(path)), lastSync_(std::chrono::steady_clock::now()) {
  RefuseIfNotRegular(path_, "a checkpoint file");
  // O_NONBLOCK: a FIFO put there since the check is refused below rather than waited on.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) Fail("cannot open the checkpoint");
  struct stat status;
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) Refuse("not a regular file");
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  const std::string bytes = ReadAll(fd_);
  const std::string header = std::string(kMagic) + fingerprint;
  std::size_t offset = 0;
  std::string payload;
  if (!NextRecord(bytes, offset, payload)) {
    // New, or killed before its first record was whole: then its bytes begin the first
    // record this run writes. Any other file is not ours, however short.
    const std::string first = Framed(header);
    const bool tornHeader = bytes.size() < first.size() && first.compare(0, bytes.size(), bytes) == 0;
    if (!bytes.empty() && !tornHeader) Refuse("not a checkpoint of pairscreen");
    if (::ftruncate(fd_, 0) != 0) Fail("cannot reset the checkpoint");
    queued_ = Framed(header);
    WriteQueued();
    SyncDirectoryOf(path_);
    return;
  }
  if (payload.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    const bool otherVersion = payload.compare(0, sizeof kMagicName - 1, kMagicName) == 0;
    Refuse(otherVersion ? "a checkpoint of another version of pairscreen" : "not a checkpoint of pairscreen");
  }
  if (payload != header) Refuse("a checkpoint of another run (other input files, settings or share)");
  while (NextRecord(bytes, offset, payload)) {
    ByteReader in(payload);
    try {
      restored_.push_back(DecodeTile(in));
    } catch (const ByteFormatError&) {
      break;  // a record whose checksum matched but is no tile: keep what came before it
    }
  }
  // Cut off a torn tail so that new records follow the last whole one.
  if (offset < bytes.size() && ::ftruncate(fd_, static_cast<off_t>(offset)) != 0) Fail("cannot cut the checkpoint's torn end");
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Fail("cannot seek in the checkpoint");
}

CheckpointFile::~CheckpointFile() {
  if (fd_ >= 0) ::close(fd_);
}

void CheckpointFile::Fail(const std::string& what) const {
  throw RunError(path_ + ": " + what + ": " + std::strerror(errno));
}

void CheckpointFile::Refuse(const std::string& what) {
  ::close(fd_);
  fd_ = -1;
  throw RunError(path_ + ": " + what + "; remove it or give another --checkpoint file");
}

void CheckpointFile::WriteQueued() {
  const char* data = queued_.data();
  std::size_t left = queued_.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail("cannot write the checkpoint");
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd_) != 0) Fail("cannot sync the checkpoint");
  queued_.clear();
  queuedTiles_ = 0;
  lastSync_ = std::chrono::steady_clock::now();
}

void CheckpointFile::Add(const ScreenedTile& tile) {
  ByteWriter payload;
  EncodeTile(payload, tile);
  const std::string record = Framed(payload.bytes());
  std::lock_guard<std::mutex> lock(mutex_);
  queued_ += record;
  ++queuedTiles_;
  if (queued_.size() >= kQueuedBytes || queuedTiles_ >= kQueuedTiles ||
      std::chrono::steady_clock::now() - lastSync_ >= kSyncPeriod) {
    WriteQueued();
  }
}

void CheckpointFile::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!queued_.empty()) WriteQueued();
}

}  // namespace pairscreen
