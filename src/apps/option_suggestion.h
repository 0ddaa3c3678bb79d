#pragma once
// The known option nearest to a mistyped one, for the line that refuses it.

#include <string>
#include <vector>

namespace pairscreen {

// The option of `known` (each written "--name") nearest to `given` by edits of single
// characters, when it is close enough to be the one meant (at most 2 edits, and fewer
// than half of the name); empty otherwise.
std::string NearestOption(const std::string& given, const std::vector<std::string>& known);

}  // namespace pairscreen
