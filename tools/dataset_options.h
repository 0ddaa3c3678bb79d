#pragma once
// make-dataset's command line: the options, their checks and the usage text.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pairscreen::tools {

struct OutputFormat;

struct Options {
  std::string outDir;
  std::uint64_t samples = 0;
  std::uint64_t snps = 0;
  std::uint64_t files = 1;
  double caseFraction = 0.5;
  std::uint64_t seed = 1;
  double mafMin = 0.05;
  double mafMax = 0.5;
  bool crlf = false;
  char separator = ' ';
  std::uint64_t planted = 0;
  double plantedEffect = 0.35;
  const OutputFormat* format = nullptr;  // --format; the text format when not given
  std::string prefix = "data";
  bool prefixGiven = false;
  double missingRate = 0.0;
  // --strata-shift D: two strata, the even-numbered samples' A and the odd-numbered ones' B,
  // B with a case fraction 0.3 higher and allele frequencies D higher (not a number: one
  // population).
  double strataShift = -1.0;
  bool strataGiven() const { return strataShift >= 0.0; }
  bool missingGiven = false;
  bool help = false;
};

// A command line that cannot be run: the message says why.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options of argv, checked against each other; throws UsageError. With --help only
// `help` is set.
Options ParseOptions(int argc, char** argv);

// The help text, its usage line naming the program as it was called (the install names it
// pairscreen-make-dataset).
void PrintUsage(const char* program);

}  // namespace pairscreen::tools
