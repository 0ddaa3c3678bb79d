/*
 * Sizes the lists of top-ranked pairs from the sampled and tested pair counts, taking the larger
 * of the requested length and the page's.
 */
#include "run/page_top.h"

#include <algorithm>
#include <cmath>

#include "screen/pair_screener.h"

namespace pairscreen {

double GatedPairs(const std::vector<double>& marginal, const RecordRule& rule) {
  double gated = 0;
  for (const double statistic : marginal) gated += rule.PassesGate(statistic) ? 1 : 0;
  return gated * (gated - 1) / 2.0;
}

std::size_t PageTopPairs(double samplePairs, double testedPairs) {
  // The negated comparisons also turn away NaN before it reaches the fraction below.
  if (!(samplePairs > 0) || !(testedPairs > 0)) return 0;
  const double fraction = SampledFraction(samplePairs, testedPairs);
  // A fraction of 0.001 asks for 20 / 0.001 = 20000 pairs; 0.5 asks for 40, which is raised to
  // 1000.
  const double wanted = std::clamp(std::ceil(kSampledInTail / fraction), static_cast<double>(kPageTopMin),
                                   static_cast<double>(kPageTopMax));
  // The tested count caps last, so the result can fall below kPageTopMin.
  return static_cast<std::size_t>(std::min(wanted, testedPairs));
}

std::size_t CollectedTopPairs(std::size_t topPairs, double samplePairs, double testedPairs) {
  return std::max(topPairs, PageTopPairs(samplePairs, testedPairs));
}

std::size_t CollectedTopInteractionPairs(const RecordRule& rule, std::size_t topInteraction, double samplePairs,
                                         double testedPairs) {
  return rule.testsInteraction() ? CollectedTopPairs(topInteraction, samplePairs, testedPairs) : 0;
}

}  // namespace pairscreen
