#pragma once
// The covariate-adjusted columns of the pair tables, as plain values: the follow-up
// (followup/) fills them, the tables (report/) print them, and neither needs the other.

#include <cstdint>
#include <limits>
#include <string>

namespace pairscreen {

constexpr double kNotAvailable = std::numeric_limits<double>::quiet_NaN();

// The covariate-adjusted columns of one pair: its follow-up's statistics, degrees of
// freedom and p-values, and the interaction's odds ratio.
struct AdjustedPair {
  std::int32_t nAdjusted = 0;  // samples called for both SNPs and with every covariate
  double partialA = kNotAvailable;
  double partialB = kNotAvailable;
  double full = kNotAvailable;
  double interaction = kNotAvailable;  // C + A + B against C + one level per genotype pair
  std::int32_t dfPartialA = 0;
  std::int32_t dfPartialB = 0;
  std::int32_t dfFull = 0;
  std::int32_t dfInteraction = 0;
  double logPPartialA = kNotAvailable;  // natural log of the upper chi-square tail
  double logPPartialB = kNotAvailable;
  double logPFull = kNotAvailable;
  double logPAdjustedInteraction = kNotAvailable;
  double interactionOddsRatio = kNotAvailable;     // exp of the a*b coefficient
  double interactionStandardError = kNotAvailable;  // of the coefficient (log scale)
  double logPInteraction = kNotAvailable;          // 1-df likelihood-ratio test
  std::string note;  // empty, or why a value is NA
};

}  // namespace pairscreen
