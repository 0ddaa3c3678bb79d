#pragma once
// The points of the full test's QQ plot, from the recorded pairs (the tail) and a sample
// of all tested pairs (the bulk).

#include <cstdint>
#include <vector>

namespace pairscreen {

struct QqPoint {
  double expected;  // -log10 of the p-value expected at this point's rank under the null
  double observed;  // -log10 of the observed p-value
  bool fromTail;    // a recorded pair, not a sampled one
};

// Every finite log p of both inputs becomes a point, ordered from the largest p-value to
// the smallest. Empty when no pair was tested.
//
// A QQ plot needs each p-value's rank among all tested pairs, but only two parts of them
// are known: the recorded pairs, which are all pairs of the strongest statistics, and a
// sample in which every tested pair stands with probability f. For a p-value x, the
// number of tested pairs at or below x is at least T(x), the recorded ones at or below
// x, and is estimated without bias by S(x) / f from the sample. In the far tail the
// sample holds next to nothing and T(x) is exact (every pair that strong was recorded);
// in the bulk the recorded pairs are a small part and S(x) / f is the estimate. The rank
// taken is therefore C(x) = max(T(x), S(x) / f), which follows whichever is the better
// count, never falls below a count that is certain, and with f = 1 is the plain rank.
// Expected p = (C(x) - 0.5) / N for N tested pairs.
std::vector<QqPoint> QqPoints(const std::vector<double>& tailLogP,
                              const std::vector<double>& sampleLogP, double sampleFraction,
                              std::int64_t pairsTested);

}  // namespace pairscreen
