#include "screen/record_rule.h"

#include "core/chi_square.h"
#include "core/interaction_statistic.h"

namespace pairscreen {
namespace {

// The statistic at which a 1-df test reaches the p-value threshold, less a relative
// slack for the rounding of the quantile: a table has at least 1 degree of freedom when
// its p-value can be below 1, and more degrees need larger statistics.
double PValueCut(double pThreshold) {
  if (!(pThreshold < 1.0)) return -std::numeric_limits<double>::infinity();
  if (!(pThreshold > 0.0)) return std::numeric_limits<double>::infinity();
  return UpperTailQuantile(std::log(pThreshold), 1) * (1.0 - 1e-9);
}

}  // namespace

double RecordRule::PartialCut() const { return usesPValues() ? PValueCut(pThreshold) : partialThreshold; }
double RecordRule::FullCut() const { return usesPValues() ? PValueCut(pThreshold) : fullThreshold; }

bool RecordRule::MeetsPValue(const PairStatistics& s, const std::int32_t* table) const {
  return pairscreen::MeetsPValue(s, table, pThreshold);
}

RecordRule RecordRule::ResolvedForPairs(double pairsTested) const {
  RecordRule resolved = *this;
  if (pValueForPairs && std::isnan(pThreshold)) resolved.pThreshold = BonferroniThreshold(pairsTested);
  if (interaction && std::isnan(interactionP)) resolved.interactionP = BonferroniThreshold(pairsTested);
  return resolved;
}

bool RecordRule::MeetsInteraction(const std::int32_t* table) const {
  if (!interaction || !(interactionP > 0.0)) return false;
  return MeetsInteractionTest(ComputeInteraction(table));
}

bool RecordRule::MeetsInteractionTest(const InteractionTest& test) const {
  if (!interaction || !(interactionP > 0.0)) return false;
  return LogUpperTail(test.statistic, test.df) <= std::log(interactionP);
}

double StatisticCutOfPValue(double pThreshold) { return PValueCut(pThreshold); }

bool MeetsPValue(const PairStatistics& s, const std::int32_t* table, double pThreshold) {
  return MeetsPValue(s, PairDegrees(table), pThreshold);
}

bool MeetsPValue(const PairStatistics& s, const PairDegreesOfFreedom& df, double pThreshold) {
  const double logThreshold = std::log(pThreshold);
  return LogUpperTail(s.partialA, df.partialA) <= logThreshold ||
         LogUpperTail(s.partialB, df.partialB) <= logThreshold || LogUpperTail(s.full, df.full) <= logThreshold;
}

}  // namespace pairscreen
