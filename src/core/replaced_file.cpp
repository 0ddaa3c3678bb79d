#include "core/replaced_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/run_error.h"

namespace pairscreen {
namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& name, int error) {
  throw RunError("can't create output file " + name + ": " + std::strerror(error));
}

// The temporaries not yet committed, for the signal handler: fixed slots, since a handler
// may neither allocate nor lock.
constexpr int kSlots = 32;
struct TemporarySlot {
  std::atomic<bool> used{false};
  char name[PATH_MAX];
};
TemporarySlot slots[kSlots];
std::once_flag handlersInstalled;

// While a set of files is committed, a terminating signal is only noted, and raised once
// the set is whole again (new or old).
std::atomic<bool> committing{false};
std::atomic<int> heldSignal{0};

int SystemRename(const char* from, const char* to) { return std::rename(from, to); }
int (*commitRename)(const char*, const char*) = SystemRename;

void RemoveTemporariesAndDie(int signal) {
  if (committing.load()) {
    heldSignal.store(signal);
    return;
  }
  for (TemporarySlot& slot : slots) {
    if (slot.used.load()) ::unlink(slot.name);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Installs the handler for the signals that end a run, except those the caller chose to
// ignore (as nohup does).
void InstallHandlers() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&handler.sa_mask);
    ::sigaction(signal, &handler, nullptr);
  }
}

// Takes a slot for `temporary`; -1 when all are taken or the name is too long (the file
// is then removed on failures, not on signals).
int Register(const std::string& temporary) {
  std::call_once(handlersInstalled, InstallHandlers);
  if (temporary.size() >= PATH_MAX) return -1;
  for (int s = 0; s < kSlots; ++s) {
    if (slots[s].used.load()) continue;
    std::memcpy(slots[s].name, temporary.c_str(), temporary.size() + 1);
    slots[s].used.store(true);
    return s;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) slots[slot].used.store(false);
}

// Fails as creating `name` would when it exists and cannot be written. A symbolic link
// or another special file is replaced, so it is not opened.
void CheckReplaceable(const std::string& name) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) ThrowCannotCreate(name, EISDIR);
  if (!S_ISREG(info.st_mode)) return;
  // Opened for appending, so that nothing of it changes.
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowCannotCreate(name, errno);
  ::close(fd);
}

// Creates the temporary afresh, never through a link left at its name.
std::FILE* CreateTemporary(const std::string& temporary, const std::string& name) {
  CheckReplaceable(name);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process of the same id that was killed.
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), flags, 0666);
  }
  if (fd < 0) ThrowCannotCreate(name, errno);
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    ThrowCannotCreate(name, error);
  }
  return stream;
}

}  // namespace

// A file system that cannot sync a directory is accepted, as for the file itself.
void SyncDirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string TemporaryNameFor(const std::string& name) {
  return name + ".tmp-" + std::to_string(static_cast<long long>(::getpid()));
}

ReplacedFile::ReplacedFile(std::string name)
    : name_(std::move(name)),
      temporary_(TemporaryNameFor(name_)),
      slot_(Register(temporary_)),
      file_((
                [this]() -> std::FILE* {
                  try {
                    return CreateTemporary(temporary_, name_);
                  } catch (...) {
                    Unregister(slot_);
                    throw;
                  }
                })(),
            name_) {}

ReplacedFile::~ReplacedFile() {
  if (!committed_) ::unlink(temporary_.c_str());
  Unregister(slot_);
}

void ReplacedFile::Finish() {
  if (finished_) return;
  finished_ = true;
  file_.Close(/*toDisk=*/true);
}

void ReplacedFile::Commit() { CommitReplacedFiles({this}); }

void SetCommitRenameForTesting(int (*rename)(const char* from, const char* to)) {
  commitRename = rename != nullptr ? rename : SystemRename;
}

namespace {

std::string BackupNameFor(const std::string& name) {
  return name + ".old-" + std::to_string(static_cast<long long>(::getpid()));
}

bool Exists(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0;
}

// Holds the terminating signals from construction to destruction, then raises one that
// came meanwhile.
class HeldSignals {
 public:
  HeldSignals() { committing.store(true); }
  ~HeldSignals() {
    committing.store(false);
    const int signal = heldSignal.exchange(0);
    if (signal != 0) RemoveTemporariesAndDie(signal);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// One file of the set on its way into place.
struct Replacement {
  const std::string* name;
  const std::string* temporary;
  std::string backup;   // where the previous file is kept; empty when there was none
  bool backedUp = false;
  bool placed = false;
};

// Puts the set back as it was: new files out, previous files back under their names.
void Restore(std::vector<Replacement>& set) {
  for (Replacement& r : set) {
    if (r.placed) ::unlink(r.name->c_str());
    if (r.backedUp) ::rename(r.backup.c_str(), r.name->c_str());
  }
}

}  // namespace

void CommitReplacedFiles(const std::vector<ReplacedFile*>& files) {
  for (ReplacedFile* file : files) file->Finish();
  std::vector<Replacement> set;
  set.reserve(files.size());
  for (ReplacedFile* file : files) {
    set.push_back({&file->name_, &file->temporary_, Exists(file->name_) ? BackupNameFor(file->name_) : "", false, false});
  }
  {
    HeldSignals held;
    for (Replacement& r : set) {
      if (r.backup.empty()) continue;
      if (commitRename(r.name->c_str(), r.backup.c_str()) != 0) {
        const int error = errno;
        Restore(set);
        ThrowCannotCreate(*r.name, error);
      }
      r.backedUp = true;
    }
    for (Replacement& r : set) {
      if (commitRename(r.temporary->c_str(), r.name->c_str()) != 0) {
        const int error = errno;
        Restore(set);
        ThrowCannotCreate(*r.name, error);
      }
      r.placed = true;
    }
    for (ReplacedFile* file : files) file->committed_ = true;
    for (const Replacement& r : set) {
      if (r.backedUp) ::unlink(r.backup.c_str());
    }
  }
  for (const Replacement& r : set) SyncDirectoryOf(*r.name);
}

}  // namespace pairscreen
