#pragma once
// The mask of a run's first partners: the filter and the screener both mark the pairs of
// a run of at most 64 partners by bit position.

#include <cstdint>

namespace pairscreen {

// The low `count` bits set; all 64 when count >= 64 (a shift by 64 is undefined).
inline std::uint64_t LowBits(std::int32_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace pairscreen
