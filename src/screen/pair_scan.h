#pragma once
// Which pairs a run tests: every pair (the triangle), the pairs within one set of SNPs, or
// the pairs with one SNP from each of two sets; and, in each, whether pairs of SNPs close
// on one chromosome are left out (--gap). The plan's positions run over the scanned SNPs
// in the order of `order`: for two sets, the SNPs of the first set only, then those of
// both, then those of the second only, each part in data-set order. Row a then pairs with
// the positions [max(firstColumn, a + 1), size): a rectangle of the first set by the
// second whose corner of SNPs in both is a triangle, so each pair comes once.

#include <cstdint>
#include <string>
#include <vector>

namespace pairscreen {

struct PairScan {
  // The data-set index of each position; empty: every SNP, at its own index.
  std::vector<std::int32_t> order;
  // Positions [0, rows) are rows; row a pairs with [max(firstColumn, a + 1), size).
  std::int32_t rows = 0;
  std::int32_t firstColumn = 0;
  // Two SNPs on one chromosome less than this many base pairs apart are not tested (0: none).
  std::int64_t gapBp = 0;
  // What the scan holds, for the log and the page ("every pair", "set A (12 SNPs) ...").
  std::string description = "every pair";

  bool everySnp() const { return order.empty(); }
  // Positions of the plan, given the data set's SNPs.
  std::int32_t size(std::int32_t p) const { return everySnp() ? p : static_cast<std::int32_t>(order.size()); }
  std::int32_t SnpAt(std::int32_t position) const { return everySnp() ? position : order[position]; }
};

// The scan of every pair of p SNPs.
PairScan EveryPairScan(std::int32_t p);

// The scan of the pairs within `set` (sorted data-set indices), or with one SNP of `setA`
// and one of `setB` (each sorted). `described` names the sets for the log.
PairScan SetScan(const std::vector<std::int32_t>& set, const std::string& described);
PairScan TwoSetScan(const std::vector<std::int32_t>& setA, const std::vector<std::int32_t>& setB,
                    const std::string& described);

// Where two SNPs are, for the gap: a chromosome number (-1: unknown, never close) and a
// base-pair position, by data-set index.
struct SnpPlaces {
  std::vector<std::int32_t> chromosome;
  std::vector<std::int64_t> position;
};

inline bool WithinGap(const SnpPlaces& places, std::int64_t gapBp, std::int32_t x, std::int32_t y) {
  if (places.chromosome[x] < 0 || places.chromosome[x] != places.chromosome[y]) return false;
  const std::int64_t apart = places.position[x] - places.position[y];
  return (apart < 0 ? -apart : apart) < gapBp;
}

// The pairs of the scan whose SNPs both pass (passes[s] != 0), without those within the gap.
double ScanPairsPassing(const PairScan& scan, std::int32_t p, const std::vector<char>& passes,
                        const SnpPlaces* places);

}  // namespace pairscreen
