#include "screen/pair_scan.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>

namespace pairscreen {
namespace {

// The part of the scan a position lies in: rows only, rows and columns, columns only.
enum Part : std::int8_t { kOutside = -1, kRowsOnly = 0, kBoth = 1, kColumnsOnly = 2 };

Part PartOf(const PairScan& scan, std::int32_t position) {
  if (position < scan.firstColumn) return kRowsOnly;
  return position < scan.rows ? kBoth : kColumnsOnly;
}

// Two SNPs of the scan make one of its pairs when one of them is a row and the other a
// column: every pair but two of rows only, or two of columns only.
bool PairsWith(std::int8_t x, std::int8_t y) {
  return x != kOutside && y != kOutside && !(x == kRowsOnly && y == kRowsOnly) &&
         !(x == kColumnsOnly && y == kColumnsOnly);
}

// The passing pairs of the scan within the gap: along each chromosome in order of
// position, each SNP with the passing SNPs before it closer than the gap, counted by part.
double PairsWithinGap(const std::vector<std::int8_t>& partOf, const std::vector<char>& passes,
                      const SnpPlaces& places, std::int64_t gapBp) {
  std::vector<std::int32_t> placed;
  for (std::int32_t s = 0; s < static_cast<std::int32_t>(partOf.size()); ++s) {
    if (partOf[s] != kOutside && passes[s] != 0 && places.chromosome[s] >= 0) placed.push_back(s);
  }
  std::sort(placed.begin(), placed.end(), [&](std::int32_t x, std::int32_t y) {
    if (places.chromosome[x] != places.chromosome[y]) return places.chromosome[x] < places.chromosome[y];
    return places.position[x] < places.position[y];
  });
  std::array<double, 3> window{};
  double close = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::int32_t s = placed[i];
    while (first < i && !WithinGap(places, gapBp, placed[first], s)) window[partOf[placed[first++]]] -= 1;
    for (std::int8_t part = 0; part < 3; ++part) {
      if (PairsWith(partOf[s], part)) close += window[part];
    }
    window[partOf[s]] += 1;
  }
  return close;
}

}  // namespace

PairScan EveryPairScan(std::int32_t p) {
  PairScan scan;
  scan.rows = std::max(p - 1, 0);
  return scan;
}

PairScan SetScan(const std::vector<std::int32_t>& set, const std::string& described) {
  PairScan scan;
  scan.order = set;
  scan.rows = std::max(static_cast<std::int32_t>(set.size()) - 1, 0);
  scan.description = described;
  return scan;
}

PairScan TwoSetScan(const std::vector<std::int32_t>& setA, const std::vector<std::int32_t>& setB,
                    const std::string& described) {
  std::vector<std::int32_t> aOnly, both, bOnly;
  std::set_difference(setA.begin(), setA.end(), setB.begin(), setB.end(), std::back_inserter(aOnly));
  std::set_intersection(setA.begin(), setA.end(), setB.begin(), setB.end(), std::back_inserter(both));
  std::set_difference(setB.begin(), setB.end(), setA.begin(), setA.end(), std::back_inserter(bOnly));
  PairScan scan;
  scan.order = aOnly;
  scan.order.insert(scan.order.end(), both.begin(), both.end());
  scan.order.insert(scan.order.end(), bOnly.begin(), bOnly.end());
  const auto size = static_cast<std::int32_t>(scan.order.size());
  scan.firstColumn = static_cast<std::int32_t>(aOnly.size());
  // The last position pairs with none after it.
  scan.rows = std::min(static_cast<std::int32_t>(aOnly.size() + both.size()), std::max(size - 1, 0));
  scan.description = described;
  return scan;
}

double ScanPairsPassing(const PairScan& scan, std::int32_t p, const std::vector<char>& passes,
                        const SnpPlaces* places) {
  std::vector<std::int8_t> partOf(static_cast<std::size_t>(p), kOutside);
  std::array<double, 3> passing{};
  const std::int32_t size = scan.size(p);
  for (std::int32_t position = 0; position < size; ++position) {
    const std::int32_t s = scan.SnpAt(position);
    partOf[s] = PartOf(scan, position);
    if (passes[s] != 0) passing[partOf[s]] += 1;
  }
  const double u = passing[kRowsOnly], v = passing[kBoth], w = passing[kColumnsOnly];
  double pairs = u * (v + w) + v * (v - 1) / 2 + v * w;
  if (scan.gapBp > 0 && places != nullptr) pairs -= PairsWithinGap(partOf, passes, *places, scan.gapBp);
  return pairs;
}

}  // namespace pairscreen
