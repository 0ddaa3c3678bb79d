#pragma once
// The first filter of the fast screener: from a run's counts, for up to 64 partners at
// once (eight pairs per vector step), the pairs whose literal statistics cannot meet any
// of the screen's cuts. It uses one statistic, Pearson's X^2 of the full test, and no
// logarithm: 2 X^2 bounds the full likelihood-ratio statistic from above, and each
// partial statistic is the full one less the other SNP's marginal statistic. See
// pair_filter.cpp for the argument. Pairs it keeps go on to the estimate and the literal
// statistics; it never decides that a pair is recorded.

#include <array>
#include <cstdint>
#include <vector>

#include "screen/fast/fast_statistics.h"
#include "screen/fast/kernels/kernel_entries.h"

namespace pairscreen {

class PairFilter {
 public:
  // Beyond this many samples the products of the filter's sums are no longer exact in
  // doubles; the filter then keeps every pair.
  static constexpr std::int32_t kSampleLimit = std::int32_t{1} << 26;

  // For the p SNPs of `genotypeCounts` (GenotypeCounts records) and their SnpTerm values
  // from `fast`. The cuts are on the statistics: a pair each of whose partial statistics
  // is below partialCut and whose full statistic is below fullCut is not wanted (the
  // record rule's cuts, lowered to the follow-up's where there is one).
  PairFilter(const FastPairStatistics& fast, std::int32_t p, const std::int32_t* genotypeCounts,
             const double* snpTerms, double partialCut, double fullCut);

  // The cut of every pair of row a, for the run about to be filtered.
  struct RowCuts {
    double wide;
    float narrow;  // the same, rounded down to a float
  };
  const RowCuts& RowCut(std::int32_t a) const { return rowCuts_[static_cast<std::size_t>(a)]; }

  // Further cuts on the full statistic by the degrees of freedom of the pair's full test
  // (the top list's, which are larger for more degrees of freedom), in the forms the
  // filter compares.
  static constexpr int kDegrees = 9;  // of a full test: 0 to 8
  // Indexed by the number of genotype pairs holding a sample, f: a full test over f of
  // them has max(f - 1, 0) degrees of freedom.
  struct DegreeCuts {
    double scaled[kernels::kFilledCuts];     // on the weighted squares
    float narrow[kernels::kFilledCuts];      // the same, rounded down to floats
    double statistic[kernels::kFilledCuts];  // on 2 X^2, less the margin (missing calls)
  };
  // fullCuts[df]: a pair whose full test has df degrees of freedom is not wanted when its
  // full statistic is below fullCuts[df].
  DegreeCuts CutsByDegrees(const std::array<double, kDegrees>& fullCuts) const;

  // Bit b - first set when the pair (a, b) may be wanted, for b in [first, end), end -
  // first <= 64; counts are CountTile's for that run; degrees, when not null, are further
  // cuts. Bits at and above end - first are 0.
  std::uint64_t Keep(kernels::FilterRunFunction filter, const std::int32_t* counts, std::int32_t a,
                     std::int32_t first, std::int32_t end, const RowCuts& rowCut,
                     const DegreeCuts* degrees = nullptr) const;

  // The same with missing calls, on CountTile3's counts: each pair's own margins, with
  // the marginal statistics bounded by 0, so one cut serves every pair.
  std::uint64_t KeepWithCalls(kernels::FilterRun3Function filter, const std::int32_t* counts,
                              std::int32_t partners, const DegreeCuts* degrees = nullptr) const;

 private:
  double Scaled(double cut) const;
  RowCuts CutOfRow(std::int32_t a) const;

  double n_;
  double ncase_;
  std::int32_t ncaseCount_;
  std::int32_t nctrlCount_;
  bool narrow_;
  double scale_;   // ncase x nctrl / 2: 2 X^2 = weighted squares / scale_
  double margin_;
  double partialCut_;
  double fullCut_;
  bool applicable_;
  // Per SNP, padded with 16 entries: positions 3 to 8 of the record, the marginal
  // statistic as the estimate's terms give it, and the partner cut it gives.
  std::vector<std::int32_t> columns_[6];
  std::vector<double> marginal_;
  std::vector<double> partnerCuts_;
  std::vector<float> partnerCutsNarrow_;
  std::vector<RowCuts> rowCuts_;  // RowCut of every SNP
  const std::int32_t* genotypeCounts_;
};

}  // namespace pairscreen
