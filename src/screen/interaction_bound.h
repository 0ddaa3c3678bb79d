#pragma once
// The second filter of the interaction test: a closed-form upper bound on a pair's
// INTERACTION statistic, with no logarithm and no fit, so that only the pairs that may
// reach the interaction cut get the exact fit. See interaction_bound.cpp for the argument.

#include <array>
#include <cstdint>

namespace pairscreen {

// Twice Pearson's X^2 of the table against the Kirkwood superposition fit m*, which bounds
// 2 sum n ln(n / m*) and so INTERACTION from above, in real arithmetic; 0 for a table
// without samples.
double KirkwoodPearsonBound(const std::int32_t* table);

// 2 sum n ln(n / m*) against the same fit: a tighter bound, with logarithms.
double KirkwoodLikelihoodBound(const std::int32_t* table);

// The degrees of freedom an interaction test of a table with `filled` genotype pairs
// holding a sample can have (with both groups present): 0 up to 3 pairs, 0 or 1 for 4 or 5,
// 1 or 2 for 6, 2 for 7, 3 for 8, 4 for 9.
struct DegreesRange {
  int fewest;
  int most;
};
DegreesRange InteractionDegreesRange(int filled);

// The exact interaction statistic's cuts, and the decision they allow before the exact fit.
class InteractionCut {
 public:
  static constexpr int kDegrees = 5;  // of an interaction test: 0 to 4
  // cuts[df]: a pair whose test has df degrees of freedom is wanted when its INTERACTION
  // is at or above cuts[df] (statistic cuts, such as those of a p-value threshold); -inf:
  // every such pair is wanted, +inf: none.
  explicit InteractionCut(const std::array<double, kDegrees>& cuts) : cuts_(cuts) {}
  // The cuts at which P_INTERACTION reaches pThreshold, less a relative slack for the
  // rounding of the quantile.
  static InteractionCut OfPValue(double pThreshold);
  // One cut for every df > 0 (none wanted at df 0 unless cut <= 0).
  static InteractionCut OfStatistic(double cut);

  double cut(int df) const { return cuts_[static_cast<std::size_t>(df)]; }

  // False only when the computed INTERACTION of `table` is certainly below its cut.
  bool MayMeet(const std::int32_t* table) const;

  // The first filter's further cuts on the full statistic, by the full test's degrees of
  // freedom f - 1 (f the filled genotype pairs, PairFilter::CutsByDegrees): a pair of at
  // most `samples` samples whose real full statistic is below its entry has a computed
  // INTERACTION below its cut.
  std::array<double, 9> FullStatisticCuts(std::int32_t samples) const;

 private:
  std::array<double, kDegrees> cuts_;
};

}  // namespace pairscreen
