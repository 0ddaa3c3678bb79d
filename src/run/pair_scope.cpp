/*
 * Turns the requested pair scope into a scan over SNP indices and counts the pairs such a scan
 * holds. ID lists are matched to the data set's labels and become sorted index sets, from which
 * the scan and its description are built. With a minimum gap in base pairs, the scan also needs a
 * chromosome number and position for each SNP, which are kept beside it in the ResolvedScan. The
 * counting functions pass scan and places on together, so the places must come from the same data
 * set as the scan's indices.
 */
#include "run/pair_scope.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "core/run_error.h"

namespace pairscreen {
namespace {

std::string WithoutChrPrefix(const std::string& name) {
  // The length test leaves a bare "chr" as it is, so that no name becomes empty. Only the prefix
  // ignores case: "Chr1" gives "1", but "chrX" and "chrx" stay different names.
  if (name.size() > 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'c' &&
      std::tolower(static_cast<unsigned char>(name[1])) == 'h' &&
      std::tolower(static_cast<unsigned char>(name[2])) == 'r') {
    return name.substr(3);
  }
  return name;
}

// The data-set indices of the SNPs whose IDs the file lists (first column of each line),
// sorted; `listed` gets the number of IDs on the list.
std::vector<std::int32_t> SnpsListed(const std::string& path, const std::unordered_multimap<std::string, std::int32_t>& byId,
                                     std::int64_t& listed, std::int64_t& matched) {
  std::ifstream file(path);
  if (!file) ThrowFileError(path, "cannot be read (an ID list for --set-a or --set-b)");
  std::vector<std::int32_t> snps;
  std::string line;
  listed = matched = 0;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string id;
    // A blank line is skipped before the count, so it is not reported as an unmatched ID.
    if (!(words >> id)) continue;
    ++listed;
    const auto [first, end] = byId.equal_range(id);
    // Counts list lines, not SNPs: an ID that two SNPs share adds one here and two indices below,
    // and an ID listed twice adds two here.
    if (first != end) ++matched;
    for (auto it = first; it != end; ++it) snps.push_back(it->second);
  }
  // The loop ends on a read error as it does at the end of the file; without this test a partly
  // read list would pass as a whole one.
  if (file.bad()) ThrowFileError(path, "cannot be read (an ID list for --set-a or --set-b)");
  // unique drops only neighbouring duplicates, so the sort must come first.
  std::sort(snps.begin(), snps.end());
  snps.erase(std::unique(snps.begin(), snps.end()), snps.end());
  return snps;
}

// A set named by its list: "set A (FILE: 12 SNPs, 3 of its 15 IDs not in the input)".
struct NamedSet {
  std::vector<std::int32_t> snps;
  std::string description;
};

// `filtered`: the filters left out some SNPs, whose IDs then match none.
NamedSet ReadSet(const std::string& name, const std::string& path,
                 const std::unordered_multimap<std::string, std::int32_t>& byId, bool filtered) {
  std::int64_t listed = 0, matched = 0;
  NamedSet set;
  set.snps = SnpsListed(path, byId, listed, matched);
  if (set.snps.empty()) {
    ThrowFileError(path, "names no SNP of the input" + std::string(filtered ? " that the filters left" : "") + " (" +
                             std::to_string(matched) + " of its " + std::to_string(listed) +
                             " IDs matched), so --set-" + name + " leaves no pair to test");
  }
  set.description = "set " + std::string(1, static_cast<char>(std::toupper(name[0]))) + " (" + path + ": " +
                    std::to_string(set.snps.size()) + " SNPs";
  if (matched < listed) {
    set.description += ", " + std::to_string(listed - matched) + " of its " + std::to_string(listed) + " IDs not in the " +
                       (filtered ? "filtered " : "") + "input";
  }
  set.description += ")";
  return set;
}

}  // namespace

// A SNP without a usable place keeps chromosome -1 and position 0. Chromosomes are numbered from 0
// in order of first appearance, so a number means something only within one result.
SnpPlaces PlacesOfSnps(const Dataset& dataset) {
  SnpPlaces places;
  places.chromosome.assign(static_cast<std::size_t>(dataset.p), -1);
  places.position.assign(static_cast<std::size_t>(dataset.p), 0);
  std::unordered_map<std::string, std::int32_t> numbers;
  for (std::int32_t s = 0; s < dataset.p; ++s) {
    const SnpLabel label = dataset.snps.Label(s);
    std::int64_t position = 0;
    const auto [end, error] = std::from_chars(label.pos.data(), label.pos.data() + label.pos.size(), position);
    // The whole text must be a number: "123x" parses as 123 but stops before the end, so the SNP
    // stays unplaced, as it does on an empty or overflowing position.
    if (label.chr == "." || error != std::errc() || end != label.pos.data() + label.pos.size()) continue;
    // The size is taken before the insertion, so the first name gets 0 and the next new one 1; a
    // name already present keeps its number.
    const auto [it, added] =
        numbers.emplace(WithoutChrPrefix(label.chr), static_cast<std::int32_t>(numbers.size()));
    places.chromosome[s] = it->second;
    places.position[s] = position;
  }
  return places;
}

ResolvedScan ResolvePairScope(const PairScope& scope, const Dataset& dataset) {
  ResolvedScan resolved;
  if (scope.setA.empty()) {
    resolved.scan = EveryPairScan(dataset.p);
  } else {
    std::unordered_multimap<std::string, std::int32_t> byId;
    byId.reserve(static_cast<std::size_t>(dataset.p));
    // SNPs may share an ID; the multimap keeps them all, so a listed ID selects each of them.
    for (std::int32_t s = 0; s < dataset.p; ++s) byId.emplace(dataset.snps.Label(s).id, s);
    const bool filtered = dataset.snps.filtered();
    const NamedSet a = ReadSet("a", scope.setA, byId, filtered);
    if (scope.setB.empty()) {
      resolved.scan = SetScan(a.snps, "the pairs within " + a.description);
    } else if (scope.setB == "all") {
      std::vector<std::int32_t> every(static_cast<std::size_t>(dataset.p));
      for (std::int32_t s = 0; s < dataset.p; ++s) every[s] = s;
      resolved.scan = TwoSetScan(a.snps, every, a.description + " against every SNP");
    } else {
      const NamedSet b = ReadSet("b", scope.setB, byId, filtered);
      resolved.scan = TwoSetScan(a.snps, b.snps, a.description + " against " + b.description);
    }
  }
  // Set after the branches, since each assigns the whole scan and would overwrite an earlier gap.
  resolved.scan.gapBp = scope.gapBp;
  if (scope.gapBp > 0) {
    resolved.places = PlacesOfSnps(dataset);
    char kilobases[32];
    // Base pairs are shown as kilobases without trailing zeros: 250000 gives "250" and 1500 gives
    // "1.5".
    std::snprintf(kilobases, sizeof kilobases, "%g", static_cast<double>(scope.gapBp) / 1000.0);
    resolved.scan.description +=
        std::string(", without pairs on one chromosome less than ") + kilobases + " kb apart";
  }
  return resolved;
}

// The marginal statistics are indexed by SNP, so their number serves as the SNP count and must
// agree with the scan's data set.
double ScanGatedPairs(const ResolvedScan& resolved, const std::vector<double>& marginal, const RecordRule& rule) {
  std::vector<char> passes(marginal.size());
  for (std::size_t s = 0; s < marginal.size(); ++s) passes[s] = rule.PassesGate(marginal[s]) ? 1 : 0;
  return ScanPairsPassing(resolved.scan, static_cast<std::int32_t>(marginal.size()), passes, resolved.placesOrNull());
}

// For a scan that is already resolved: its description and gap are kept, and the places are worked
// out again under the same condition as in ResolvePairScope.
ResolvedScan WithPlaces(const PairScan& scan, const Dataset& dataset) {
  ResolvedScan resolved{scan, {}};
  if (scan.gapBp > 0) resolved.places = PlacesOfSnps(dataset);
  return resolved;
}

std::int64_t ScanPairs(const ResolvedScan& resolved, std::int32_t p) {
  // With every SNP marked as passing, the gated count becomes the count of all the scan's pairs,
  // under the same gap rule.
  const std::vector<char> every(static_cast<std::size_t>(p), 1);
  return static_cast<std::int64_t>(ScanPairsPassing(resolved.scan, p, every, resolved.placesOrNull()));
}

}  // namespace pairscreen
