#pragma once
// The points of the full test's QQ plot, from the first-ranked pairs (the tail) and a sample
// of all tested pairs (the bulk).

#include <cstdint>
#include <vector>

namespace pairscreen {

struct QqPoint {
  double expected;  // -log10 of the p-value expected at this point's rank under the null
  double observed;  // -log10 of the observed p-value
  bool fromTail;    // a first-ranked pair, not a sampled one
  std::int64_t rank;  // its rank among the tested pairs (estimated for a sampled pair)
};

// The points ordered from the largest p-value to the smallest. Empty when no pair was
// tested.
//
// A QQ plot needs each p-value's rank among all tested pairs. Two parts of them are
// known: the first-ranked pairs, the |tail| smallest p-values of all tested pairs (the
// run's top list, by full-test p-value), and a sample in which every tested pair stands
// with probability f. A tail point's rank is its place in the tail: exact. A sampled
// pair whose p-value is below the tail's largest is in the tail already and is not
// drawn twice; for the others the rank is C(x) = max(|tail|, S(x) / f), with S(x) the
// sampled p-values at or below x: never below the count that is certain, and with f = 1
// the plain rank. Expected p = (rank - 0.5) / N for N tested pairs.
std::vector<QqPoint> QqPoints(const std::vector<double>& tailLogP,
                              const std::vector<double>& sampleLogP, double sampleFraction,
                              std::int64_t pairsTested);

}  // namespace pairscreen
