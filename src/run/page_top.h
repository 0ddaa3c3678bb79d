#pragma once
// How many first-ranked pairs (by full-test p-value) a run keeps: those of --top, and with
// the report page's QQ sample enough for the page's tail to reach the sampled bulk. The
// tail's points are then plotted at their true ranks among all tested pairs, which the
// recorded pairs cannot give (the record rule's statistic thresholds ignore the degrees
// of freedom, so strong pairs of few degrees go unrecorded).

#include <cstddef>
#include <vector>

#include "screen/record_rule.h"

namespace pairscreen {

// The pairs of SNPs that pass the marginal gate, which the screen tests.
double GatedPairs(const std::vector<double>& marginal, const RecordRule& rule);

// The page's list: about kSampledInTail sampled pairs expected among its ranks, at least
// kPageTopMin and at most kPageTopMax (about 210 bytes each at the peak), never more than the tested.
inline constexpr double kSampledInTail = 20;
inline constexpr std::size_t kPageTopMin = 1000;
inline constexpr std::size_t kPageTopMax = 200000;
std::size_t PageTopPairs(double samplePairs, double testedPairs);

// The list the screen collects: the larger of --top's and, with a sample, the page's.
std::size_t CollectedTopPairs(std::size_t topPairs, double samplePairs, double testedPairs);

// The same for the list by the interaction's p-value: --top-interaction's and the page's
// (none without the interaction test).
std::size_t CollectedTopInteractionPairs(const RecordRule& rule, std::size_t topInteraction, double samplePairs,
                                         double testedPairs);

}  // namespace pairscreen
