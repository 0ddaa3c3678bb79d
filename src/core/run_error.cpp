#include "core/run_error.h"

namespace pairscreen {

void ThrowCannotOpenInput(const std::string& name) {
  throw RunError("can't open input file " + name);
}

void ThrowInputError(const std::string& name, long long line, const std::string& what) {
  throw RunError(name + ":" + std::to_string(line) + ": " + what);
}

void ThrowFileError(const std::string& name, const std::string& what) {
  throw RunError(name + ": " + what);
}

}  // namespace pairscreen
