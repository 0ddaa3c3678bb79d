#pragma once
// Checks of option values shared by the command line's groups of options.

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

namespace pairscreen {

// CLI11 takes "--kernel=" as an empty value; an empty value is no value.
inline const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("needs a value") : std::string(); }, "", "not empty");

// A finite number; CLI11 alone takes "nan" and "inf".
inline const CLI::Validator kFinite(
    [](std::string& value) {
      char* end = nullptr;
      const double number = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(number)) return "'" + value + "' is not a number";
      return std::string();
    },
    "", "number");

}  // namespace pairscreen
