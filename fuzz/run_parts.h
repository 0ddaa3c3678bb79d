#pragma once
// One whole run in process, from filenamelist.txt in the working directory, with the
// parts of either program.

namespace pairscreen {
class RunLog;
}

namespace pairscreen::fuzz {

enum class Parts {
  kLiteral,  // the streaming reader and literal counting (pairscreen)
  kFast,     // the parallel reader and fast counting (pairscreen-mt)
};

// Throws as RunScreen does.
void RunWithParts(Parts parts, int threads, RunLog& log);

}  // namespace pairscreen::fuzz
