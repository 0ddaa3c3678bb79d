#pragma once
// Which pairs are screened and which are recorded: both SNPs below the marginal gate, and
// a statistic strictly above its threshold.

#include <cstdint>

#include "core/statistics.h"

namespace pairscreen {

constexpr double kMarginalGate = 30.0;
constexpr double kPartialThreshold = 40.0;
constexpr double kFullThreshold = 60.0;

struct RecordRule {
  double marginalGate = kMarginalGate;
  double partialThreshold = kPartialThreshold;
  double fullThreshold = kFullThreshold;

  // Both marginals strictly below the gate; a value that is not a number fails.
  bool PassesGate(double marginalA, double marginalB) const {
    return marginalA < marginalGate && marginalB < marginalGate;
  }
  bool PassesGate(double marginal) const { return marginal < marginalGate; }
  // Strictly above a threshold; a value that is not a number is not above.
  bool Meets(const PairStatistics& s) const {
    return s.partialA > partialThreshold || s.partialB > partialThreshold || s.full > fullThreshold;
  }
};

// The rule with the built-in values.
inline bool PassesMarginalGate(double marginalA, double marginalB) {
  return RecordRule{}.PassesGate(marginalA, marginalB);
}
inline bool MeetsRecordRule(const PairStatistics& s) { return RecordRule{}.Meets(s); }

}  // namespace pairscreen
