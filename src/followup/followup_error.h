#pragma once
// The one exception type of the covariate-adjusted follow-up: bad covariate files and
// covariates that cannot be fitted. Its message is the complete line for the user.

#include <stdexcept>
#include <string>

namespace pairscreen {

class FollowupError : public std::runtime_error {
 public:
  explicit FollowupError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pairscreen
