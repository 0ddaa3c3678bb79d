#pragma once
// A run of consecutive SNPs.

#include <cstdint>

namespace pairscreen {

// SNPs [first, end).
struct SnpSpan {
  std::int32_t first;
  std::int32_t end;
};

}  // namespace pairscreen
