#include "core/replaced_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {

std::string TemporaryNameFor(const std::string& name) {
  return name + ".tmp-" + std::to_string(static_cast<long long>(::getpid()));
}

ReplacedFile::ReplacedFile(std::string name)
    : name_(std::move(name)), temporary_(TemporaryNameFor(name_)), file_(temporary_, name_) {}

ReplacedFile::~ReplacedFile() {
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacedFile::Commit() {
  file_.Close();
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) {
    const int error = errno;
    throw RunError("can't create output file " + name_ + ": " + std::strerror(error));
  }
  committed_ = true;
}

}  // namespace pairscreen
