#pragma once
// The second filter of the interaction test: a closed-form upper bound on a pair's
// INTERACTION statistic, with no logarithm and no fit, so that only the pairs that may
// reach the interaction cut get the exact fit. See interaction_bound.cpp for the argument.

#include <cstdint>

namespace pairscreen {

// Twice Pearson's X^2 of the table against the Kirkwood superposition fit m*, which bounds
// 2 sum n ln(n / m*) and so INTERACTION from above, in real arithmetic; 0 for a table
// without samples.
double KirkwoodPearsonBound(const std::int32_t* table);

// The exact interaction statistic's cut, and the decision it allows before the exact fit.
class InteractionCut {
 public:
  // cut: a pair is wanted when its INTERACTION is at or above cut (a statistic cut, such
  // as StatisticCutOfPValue's); not a number or -inf: every pair is wanted.
  explicit InteractionCut(double cut) : cut_(cut) {}
  double cut() const { return cut_; }

  // False only when the computed INTERACTION of `table` is certainly below the cut.
  bool MayMeet(const std::int32_t* table) const;

  // What the first filter may use as its cut on the full statistic for the interaction
  // test: a pair of at most `samples` samples whose full statistic is below it in real
  // arithmetic has a computed INTERACTION below the cut.
  double FullStatisticCut(std::int32_t samples) const;

 private:
  double cut_;
};

}  // namespace pairscreen
