#pragma once
// The model of a synthetic data set: allele frequencies, genotypes under Hardy-Weinberg
// equilibrium, planted interacting pairs, phenotypes and missing calls. Each is drawn
// from a hash domain of its own (dataset_hash.h), so one never shifts another.

#include <cstdint>
#include <vector>

#include "dataset_hash.h"
#include "dataset_options.h"

namespace pairscreen::tools {

struct SnpPair {
  std::uint64_t a;
  std::uint64_t b;
};

// Genotype draws compare one 64-bit hash against two cumulative thresholds, so the count
// of minor alleles is (h < atLeastOne) + (h < two).
struct GenotypeThresholds {
  std::uint64_t two;
  std::uint64_t atLeastOne;
};

// Pair k is one SNP of index stratum k and one of stratum k + K of 2K equal strata.
std::vector<SnpPair> ChoosePlantedPairs(const Options& o);

// Per SNP, from its allele frequency; planted SNPs have frequency 0.5.
std::vector<GenotypeThresholds> SnpThresholds(const Options& o, const std::vector<SnpPair>& planted);
// The same for stratum B of --strata-shift: every unplanted SNP's frequency shifted.
std::vector<GenotypeThresholds> StratumBThresholds(const Options& o, const std::vector<SnpPair>& planted);
// The stratum of sample r with --strata-shift: "A" for even r, "B" for odd.
inline const char* StratumOf(std::uint64_t r) { return (r & 1) != 0 ? "B" : "A"; }

// The genotype (minor allele count) of every sample at every SNP.
class GenotypeSource {
 public:
  GenotypeSource(std::uint64_t seed, const std::vector<GenotypeThresholds>& thresholds)
      : key_(DomainKey(seed, Domain::kGenotype)), thresholds_(thresholds) {}
  // Two strata (--strata-shift): the odd-numbered samples draw from strataB.
  GenotypeSource(std::uint64_t seed, const std::vector<GenotypeThresholds>& thresholds,
                 const std::vector<GenotypeThresholds>* strataB)
      : key_(DomainKey(seed, Domain::kGenotype)), thresholds_(thresholds), strataB_(strataB) {}

  // With two strata the key's lowest bit is the row's stratum.
  std::uint64_t RowKey(std::uint64_t row) const {
    const std::uint64_t key = KeyedHash(key_, row);
    return strataB_ == nullptr ? key : (key & ~std::uint64_t{1}) | (row & 1);
  }
  int Genotype(std::uint64_t rowKey, std::uint64_t column) const {
    const std::uint64_t h = ColumnHash(rowKey, column);
    const bool inB = strataB_ != nullptr && (rowKey & 1) != 0;
    const GenotypeThresholds& t = inB ? (*strataB_)[column] : thresholds_[column];
    return static_cast<int>(h < t.atLeastOne) + static_cast<int>(h < t.two);
  }
  const std::vector<GenotypeThresholds>& thresholds() const { return thresholds_; }

 private:
  std::uint64_t key_;
  const std::vector<GenotypeThresholds>& thresholds_;
  const std::vector<GenotypeThresholds>* strataB_ = nullptr;
};

// Whether a call is missing, from a domain of its own so that the genotypes drawn do not
// depend on --missing.
class MissingCalls {
 public:
  MissingCalls(std::uint64_t seed, double rate);

  std::uint64_t RowKey(std::uint64_t row) const { return KeyedHash(key_, row); }
  bool Missing(std::uint64_t rowKey, std::uint64_t column) const {
    return !none_ && ColumnHash(rowKey, column) < threshold_;
  }

 private:
  std::uint64_t key_;
  std::uint64_t threshold_;
  bool none_;
};

// '1' for a case, '0' for a control, per sample: drawn once so that every file agrees.
std::vector<char> DrawPhenotypes(const Options& o, const GenotypeSource& genotypes,
                                 const std::vector<SnpPair>& planted);

}  // namespace pairscreen::tools
