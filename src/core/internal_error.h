#pragma once
// A broken invariant of the program itself, never of its input: the one type such a
// failure travels as, so that its line tells the user it is a defect to report rather
// than something to mend in the data or the command line.

#include <stdexcept>
#include <string>

namespace pairscreen {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what)
      : std::logic_error("internal error, a defect of the program (please report it): " + what) {}
};

}  // namespace pairscreen
