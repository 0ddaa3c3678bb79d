#pragma once
// Which pairs a run tests, as its options ask (--gap, --set-a, --set-b), and the scan of
// the data set that this makes once the SNPs are known.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/dataset.h"
#include "screen/pair_scan.h"
#include "screen/record_rule.h"

namespace pairscreen {

struct PairScope {
  std::int64_t gapBp = 0;  // 0: no gap
  std::string setA;        // a file of SNP IDs; empty: every SNP
  std::string setB;        // a file of SNP IDs, "all", or empty: the pairs within set A
  // Every pair, no gap: the run is the plain screen.
  bool plain() const { return gapBp == 0 && setA.empty(); }
};

// The scan and, with a gap, where each SNP lies.
struct ResolvedScan {
  PairScan scan;
  SnpPlaces places;  // empty without a gap
  const SnpPlaces* placesOrNull() const { return scan.gapBp > 0 ? &places : nullptr; }
};

// Reads the ID lists against the data set's SNP IDs; throws RunError on a list that
// cannot be read or names no SNP of the data set.
ResolvedScan ResolvePairScope(const PairScope& scope, const Dataset& dataset);

// Every SNP's place from the data set's labels: chromosomes numbered as first seen (a
// "chr" prefix ignored), -1 for a SNP without a chromosome or a whole position.
SnpPlaces PlacesOfSnps(const Dataset& dataset);

// The scan's pairs whose SNPs both pass the rule's gate, without those within the gap.
double ScanGatedPairs(const ResolvedScan& resolved, const std::vector<double>& marginal, const RecordRule& rule);

// A scan read back (from a shard), with its SNPs' places when it has a gap.
ResolvedScan WithPlaces(const PairScan& scan, const Dataset& dataset);

// The scan's pairs before the gate, for the log and the page.
std::int64_t ScanPairs(const ResolvedScan& resolved, std::int32_t p);

}  // namespace pairscreen
