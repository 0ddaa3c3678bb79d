#pragma once
// The one way a phase reports a failure: it throws a RunError carrying the complete
// line for the error stream; only each program's main prints it and picks the exit
// status.

#include <stdexcept>
#include <string>

namespace pairscreen {

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message) : std::runtime_error(message) {}
};

// A value of an option that the input shows to be wrong (a chromosome the input does not
// have): the program ends as on a bad command line.
class OptionValueError : public RunError {
 public:
  explicit OptionValueError(const std::string& message) : RunError(message) {}
};

// "can't open input file NAME", the program's message for an unreadable input file.
[[noreturn]] void ThrowCannotOpenInput(const std::string& name);

// "NAME:LINE: WHAT", the message for input that breaks the data format.
[[noreturn]] void ThrowInputError(const std::string& name, long long line, const std::string& what);

// "NAME: WHAT", for a fault of a whole file rather than of one line.
[[noreturn]] void ThrowFileError(const std::string& name, const std::string& what);

}  // namespace pairscreen
