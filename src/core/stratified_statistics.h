#pragma once
// The statistics of a screen conditional on strata: each test's statistic is the sum over
// the strata of the stratum's own statistic on its own table, and its degrees of freedom
// the sum of the strata's own by the unstratified rule. A stratum without a case or
// without a control (among the samples a table counts) contributes 0 with 0 df. The
// tables of a pair are `strata` PairTables in a row, stratum after stratum.

#include <cstdint>

#include "core/chi_square.h"
#include "core/interaction_statistic.h"
#include "core/statistics.h"

namespace pairscreen {

// The three pair statistics, each stratum's from its table's own margins.
PairStatistics StratifiedPairStatistics(const std::int32_t* tables, int strata);
// The full statistic alone, the same bits.
double StratifiedFullStatistic(const std::int32_t* tables, int strata);
PairDegreesOfFreedom StratifiedPairDegrees(const std::int32_t* tables, int strata);
InteractionTest StratifiedInteraction(const std::int32_t* tables, int strata);
// One stratum's marginal statistic from its genotype counts (0 without a called case or
// control).
double StratumMarginalStatistic(const std::int32_t cases[3], const std::int32_t controls[3]);

// Whether a stratum's table holds a case and a control.
bool StratumTableCounts(const std::int32_t* table);

}  // namespace pairscreen
