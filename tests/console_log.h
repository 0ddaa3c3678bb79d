#pragma once
// The console log of a run, restated from its line formats, so that a test can compare
// what a program printed (seconds masked by MaskSeconds) with what a data set of a known
// shape must print, in whole or up to the line where a failing run stops.

#include <string>
#include <vector>

namespace testing_support {

// What the console log reports about a data set.
struct ConsoleShape {
  std::vector<std::string> files;  // data file names, in list order
  int n = 0;                       // line feeds of the first file
  std::vector<int> snps;           // p[i]: first-line tokens of file i minus one
  int ncase = 0;
  int nctrl = 0;
  int associations = 0;  // the AssociationCount of a complete run
};

// The last line a run prints; the file-numbered ones (1-based) take the file as well.
enum class LogEnd {
  kNothing,       // no line at all (the file list cannot be opened)
  kStart,         // "start loading ..."
  kScanLine,      // "start getting data size of file F: NAME"
  kDataSizeLine,  // "DataSize F-th file: p[F] = P "
  kFirstName,     // the first data file's name, printed before the census
  kLoadLine,      // "Loading data in file F: NAME"
  kLoaded,        // "cputime for loading data: S seconds"
  kCounted,       // "AssociationCount = N "
  kComplete,      // "cputime: S", the last line of a complete run
};

// The log through the line `end` (of file `file` for the numbered lines), each line
// ending in a line feed, the seconds written "S".
std::string ConsoleLogThrough(const ConsoleShape& shape, LogEnd end, int file = 0);
std::string CompleteConsoleLog(const ConsoleShape& shape);

}  // namespace testing_support
