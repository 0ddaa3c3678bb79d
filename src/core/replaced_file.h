#pragma once
// A result file written whole or not at all: the text goes to a temporary name in the
// same directory and is renamed over the final name once it is complete and flushed, so
// that an interrupted or failed run never leaves a file that looks complete, and the
// previous file stays as it was until then. A file that is never committed is removed,
// also when the run is ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE. A final
// name that is a symbolic link is replaced by the file, not followed.

#include <string>
#include <vector>

#include "core/output_file.h"

namespace pairscreen {

class ReplacedFile {
 public:
  // Refuses a final name that exists and cannot be written (a read-only file, a
  // directory) and throws "can't create output file NAME: reason" then, as opening it
  // would; the same when the temporary cannot be created.
  explicit ReplacedFile(std::string name);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  OutputFile& out() { return file_; }
  // Flushes and closes the temporary; reports a failed write. Called by Commit if not
  // before.
  void Finish();
  // Finishes the temporary, renames it into place and syncs the directory, so that the
  // new file, not the old one, is there after a crash of the machine. CommitReplacedFiles({this}).
  void Commit();

  const std::string& name() const { return name_; }

 private:
  friend void CommitReplacedFiles(const std::vector<ReplacedFile*>& files);

  std::string name_;
  std::string temporary_;
  int slot_;
  OutputFile file_;
  bool finished_ = false;
  bool committed_ = false;
};

// The one call through which a run or a merge puts its whole set of files in place,
// together or not at all. Every temporary is
// finished first (a failed write replaces nothing); then each previous file is moved to a
// backup name beside it (a failure there puts the ones moved back), then each new file is
// renamed into place; when one of those renames fails, the new files already in place are
// removed and every previous file is put back, and the error names the file that could not
// be replaced. SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE are held for the few
// microseconds of the sequence and take effect after it, on a whole set. Backups are
// removed and the directories synced at the end.
void CommitReplacedFiles(const std::vector<ReplacedFile*>& files);

// For tests: the rename CommitReplacedFiles uses (the system's by default), so that a test can make
// one fail midway or send a signal in the sequence's window. nullptr restores the default.
void SetCommitRenameForTesting(int (*rename)(const char* from, const char* to));

// The temporary name used for `name`: in the same directory, unique to this process.
std::string TemporaryNameFor(const std::string& name);

// Makes a creation or a rename in the directory of `name` durable: a file's data synced
// before the rename survive a crash, but its directory entry only once this has run.
void SyncDirectoryOf(const std::string& name);

}  // namespace pairscreen
