#pragma once
// A result file written whole or not at all: the text goes to a temporary name in the
// same directory and is renamed over the final name once it is complete and flushed, so
// that an interrupted or failed run never leaves a file that looks complete. A file that
// is never committed is removed.

#include <string>

#include "core/output_file.h"

namespace pairscreen {

class ReplacedFile {
 public:
  // Throws "can't create output file NAME: reason" when the temporary cannot be created.
  explicit ReplacedFile(std::string name);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  OutputFile& out() { return file_; }
  // Closes the temporary and renames it into place.
  void Commit();

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string temporary_;
  OutputFile file_;
  bool committed_ = false;
};

// The temporary name used for `name`: in the same directory, unique to this process.
std::string TemporaryNameFor(const std::string& name);

}  // namespace pairscreen
