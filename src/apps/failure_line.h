#pragma once
// How a program's main ends a failed run: one line on the error stream, after whatever
// the console log already holds on standard output.

#include <cstdio>

namespace pairscreen {

inline void ReportFailure(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message);
}

}  // namespace pairscreen
