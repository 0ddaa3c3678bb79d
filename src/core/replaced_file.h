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
  // new file, not the old one, is there after a crash of the machine.
  void Commit();

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string temporary_;
  int slot_;
  OutputFile file_;
  bool finished_ = false;
  bool committed_ = false;
};

// Commits every file of a run's results, in order: the one call through which a run or a
// merge renames its whole set of files into place.
void CommitReplacedFiles(const std::vector<ReplacedFile*>& files);

// The temporary name used for `name`: in the same directory, unique to this process.
std::string TemporaryNameFor(const std::string& name);

// Makes a creation or a rename in the directory of `name` durable: a file's data synced
// before the rename survive a crash, but its directory entry only once this has run.
void SyncDirectoryOf(const std::string& name);

}  // namespace pairscreen
