#pragma once
// Which pairs are screened and which are recorded: both SNPs below the marginal gate, and
// a statistic strictly above its threshold, or, when a p-value threshold is set instead,
// a p-value at or below it.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/chi_square.h"
#include "core/interaction_statistic.h"
#include "core/statistics.h"

namespace pairscreen {

constexpr double kMarginalGate = 30.0;
constexpr double kPartialThreshold = 40.0;
constexpr double kFullThreshold = 60.0;

struct RecordRule {
  double marginalGate = kMarginalGate;
  double partialThreshold = kPartialThreshold;
  double fullThreshold = kFullThreshold;
  // Not a number: the statistic thresholds decide. Otherwise a pair is recorded when one
  // of its three p-values is at most this.
  double pThreshold = std::numeric_limits<double>::quiet_NaN();
  // With the interaction test, a pair is recorded also when its P_INTERACTION is at most
  // interactionP; not a number there: the Bonferroni 5% level of the pairs tested, which
  // the run sets (ResolvedForPairs) before the screen.
  bool interaction = false;
  double interactionP = std::numeric_limits<double>::quiet_NaN();
  // A stratified screen records by p-value: pThreshold, or when it is not a number the
  // Bonferroni 5% level of the pairs tested, which ResolvedForPairs sets.
  bool pValueForPairs = false;

  bool usesPValues() const { return !std::isnan(pThreshold); }
  // The rule must be resolved for the pairs tested before the screen.
  bool needsResolving() const { return interaction || pValueForPairs; }
  bool testsInteraction() const { return interaction; }
  // The rule with the default levels (the interaction's, a stratified screen's p-value)
  // set for `pairsTested` pairs.
  RecordRule ResolvedForPairs(double pairsTested) const;

  // Both marginals strictly below the gate; a value that is not a number fails.
  bool PassesGate(double marginalA, double marginalB) const {
    return marginalA < marginalGate && marginalB < marginalGate;
  }
  bool PassesGate(double marginal) const { return marginal < marginalGate; }

  // The statistic rule: strictly above a threshold; a value that is not a number is not.
  bool MeetsThresholds(const PairStatistics& s) const {
    return s.partialA > partialThreshold || s.partialB > partialThreshold || s.full > fullThreshold;
  }

  // The rule of the three pair tests, for a pair whose statistics came from `table`.
  bool MeetsPairTests(const PairStatistics& s, const std::int32_t* table) const {
    return usesPValues() ? MeetsPValue(s, table) : MeetsThresholds(s);
  }
  // The interaction's part of the rule: its exact statistic's p-value at most
  // interactionP (never without the interaction test or before the level is resolved).
  bool MeetsInteraction(const std::int32_t* table) const;
  // The same for a pair whose interaction test is computed already.
  bool MeetsInteractionTest(const InteractionTest& test) const;
  // The rule in force.
  bool Meets(const PairStatistics& s, const std::int32_t* table) const {
    return MeetsPairTests(s, table) || (interaction && MeetsInteraction(table));
  }

  // Below these statistics no pair can meet the rule in force (for filters that rule out
  // pairs before their statistics are computed exactly).
  double PartialCut() const;
  double FullCut() const;

 private:
  bool MeetsPValue(const PairStatistics& s, const std::int32_t* table) const;
};

bool MeetsPValue(const PairStatistics& s, const std::int32_t* table, double pThreshold);
// The same for a pair whose degrees of freedom are known (a stratified screen's sums).
bool MeetsPValue(const PairStatistics& s, const PairDegreesOfFreedom& df, double pThreshold);
// The statistic below which no table's p-value reaches pThreshold.
double StatisticCutOfPValue(double pThreshold);

// The rule with the built-in values.
inline bool PassesMarginalGate(double marginalA, double marginalB) {
  return RecordRule{}.PassesGate(marginalA, marginalB);
}
inline bool MeetsRecordRule(const PairStatistics& s) { return RecordRule{}.MeetsThresholds(s); }

}  // namespace pairscreen
