#pragma once
// The likelihood-ratio test of no three-way interaction for a pair's 2 x 3 x 3 table:
// INTERACTION = 2 sum n ln(n / m) over the cells with n > 0, m the maximum-likelihood fit
// of the log-linear model [DA][DB][AB], which is the logistic model of group on both
// genotypes as factors. Compiled without contraction or fast-math like every statistic.

#include <cstdint>

namespace pairscreen {

struct InteractionTest {
  double statistic;  // 0 when df is 0
  int df;            // InteractionDegreesOf (interaction_degrees_rule.h), 0 to 4
};

// For one filled PairTable (cell (k, i, j) at k*9 + i*3 + j, group 0 the cases). Where the
// table is separated (the fit's probabilities go to 0 or 1) the statistic is the limit.
InteractionTest ComputeInteraction(const std::int32_t* table);

// The degrees of freedom alone.
int InteractionDegreesOfFreedom(const std::int32_t* table);

// The statistic of a table of 64-bit counts (the follow-up's), by the same fit.
InteractionTest ComputeInteraction64(const std::int64_t* table);

// The genotype pairs (i, j) of a table of 64-bit counts whose fitted probability goes to
// 0 or 1 in the limit of the additive model D ~ A + B (each holds one group): the limit
// fits them exactly, and the model with any more terms (covariates) takes them out alike.
void PinnedInAdditiveLimit(const std::int64_t* table, bool (&pinned)[3][3]);

}  // namespace pairscreen
