#pragma once
// The filter of a stratified screen, for a whole run of partners at once: stratum after
// stratum, every partner's table is derived, estimated and its degrees of freedom counted
// in one pass over the run, the strata's estimates summed partner by partner, and only then
// compared with the cuts. It decides nothing but which pairs go on to the literal
// statistics; the argument that no pair it rules out is wanted is in stratified_filter.cpp.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "screen/fast/fast_statistics.h"
#include "screen/fast/kernels/kernel_entries.h"

namespace pairscreen {

// One stratum's part of a run: SNP a against the partners first .. first + partners - 1.
struct StratumRun {
  // The stratum's own estimate when its data are complete and it holds a case and a
  // control (its SNPs' records are then every table's margins); null for a stratum with
  // missing calls, whose tables are estimated from their own margins.
  const FastPairStatistics* complete = nullptr;
  // The kernel's counts of the run: kCountedCellsWithCalls a partner for a stratum with
  // missing calls, kCountedCells (and the records below) otherwise.
  bool withCalls = false;
  const std::int32_t* counts = nullptr;
  // For complete data: a's GenotypeCounts record in the stratum, its SnpTerm and the genotypes
  // (bit g) that a case and a control of the stratum both hold; the partners' the same,
  // records consecutive, terms and genotype masks `stride` entries apart.
  const std::int32_t* recordA = nullptr;
  const std::int32_t* recordsB = nullptr;
  double termA = 0.0;
  const double* termsB = nullptr;
  unsigned bothA = 0;
  const std::uint8_t* bothB = nullptr;
  std::size_t stride = 1;
  // Null, or the partners' records' positions 3 to 8 as kernels::StratumPass::columnsB has
  // them (stride 1, and every partner array readable 7 entries beyond the run).
  const std::int32_t* columnsB = nullptr;
  std::int64_t columnStride = 0;
};

// Bit g set when genotype g of a stratum's record is held by a case and by a control.
unsigned GenotypesOfBothGroups(const std::int32_t* record);

class StratifiedFilter {
 public:
  static constexpr int kRunPartners = 64;

  // Cuts on a statistic by its degrees of freedom, 0 to `degrees`: below cut[df] no test
  // of df degrees of freedom reaches the p-value threshold (+inf at 0 df, where p = 1).
  static std::vector<double> CutsOfPValue(double pThreshold, int degrees);

  // `run`: the estimate of the whole sample (its margin bounds every stratum's error);
  // pairCuts and interactionCuts: the record rule's cuts by summed degrees of freedom
  // (8 and 4 per stratum), empty when the rule has no such test. `pass`: the vector pass
  // over a complete stratum of an instruction set (PairCountKernel::stratumPass); null, or
  // a stratum too large for its table of x ln x, takes the scalar pass, whose sums it
  // equals to the bit. `bound`: that instruction set's pass of upper bounds
  // (PairCountKernel::stratumBound), tried first where it applies; null: none.
  StratifiedFilter(const FastPairStatistics& run, int strata, std::vector<double> pairCuts,
                   std::vector<double> interactionCuts, kernels::StratumPassFunction pass = nullptr,
                   kernels::StratumPassFunction bound = nullptr);

  // The top lists' running cuts on the full statistic (+inf: no such list).
  struct TopCuts {
    double full = std::numeric_limits<double>::infinity();
    double interaction = std::numeric_limits<double>::infinity();
  };

  // Bit l set when the pair of partner l may be wanted, for l < partners (<= 64); `strata`
  // holds the strata that can add to a statistic (those of complete data with one group
  // only add 0 to every test and are left out).
  std::uint64_t Keep(const StratumRun* strata, int count, int partners, const TopCuts& cuts) const;

  // The table of partner l of a stratum's run, as the statistics take it.
  static void TableOf(const StratumRun& stratum, int l, std::int32_t* table);

 private:
  struct Sums;
  // `sums` points at the first partner's entries.
  void AddComplete(const StratumRun& stratum, int partners, const kernels::StratumSums& sums) const;
  template <bool kInTable, class XLogXOf>
  static void AddCompleteWith(const StratumRun& stratum, int partners, const kernels::StratumSums& sums, XLogXOf xl);
  // The same run from its partner `first` on.
  static StratumRun From(const StratumRun& stratum, int first);
  void AddOwnMargins(const StratumRun& stratum, int partners, Sums& sums) const;
  bool BoundApplies(const StratumRun* strata, int count) const;
  // Bit l set when the sums of partner l may meet a cut, the partial tests' sums given
  // `partialSlack` and the full test's the filter's slack.
  std::uint64_t Verdict(const Sums& sums, int partners, const TopCuts& cuts, double partialSlack) const;

  const FastPairStatistics& run_;
  kernels::StratumPassFunction pass_;
  kernels::StratumPassFunction bound_;
  double slack_;
  std::vector<double> pairCuts_;
  std::vector<double> interactionCuts_;
};

}  // namespace pairscreen
