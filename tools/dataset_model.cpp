#include "dataset_model.h"

#include <algorithm>
#include <cmath>

namespace pairscreen::tools {
namespace {

GenotypeThresholds ThresholdsFor(double minorAlleleFrequency) {
  const double p = minorAlleleFrequency;
  const double q = 1.0 - p;
  // p <= 0.5 keeps both probabilities <= 0.75, well inside the uint64 range.
  const double two = p * p;
  const double atLeastOne = 1.0 - q * q;
  return {static_cast<std::uint64_t>(std::ldexp(two, 64)), static_cast<std::uint64_t>(std::ldexp(atLeastOne, 64))};
}

// The first SNP index of stratum s of `strata` equal strata of `snps`.
std::uint64_t StratumStart(std::uint64_t s, std::uint64_t strata, std::uint64_t snps) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(s) * snps) / strata);
}

// +1 when both SNPs are heterozygous or both homozygous. Under allele frequency 0.5 every
// row and column of this table has zero weighted sum.
int InteractionSign(int genotypeA, int genotypeB) { return ((genotypeA == 1) == (genotypeB == 1)) ? 1 : -1; }

double CaseProbability(const Options& o, const GenotypeSource& genotypes, const std::vector<SnpPair>& planted,
                       std::uint64_t rowKey) {
  int signSum = 0;
  for (const SnpPair& pair : planted) {
    signSum += InteractionSign(genotypes.Genotype(rowKey, pair.a), genotypes.Genotype(rowKey, pair.b));
  }
  // Stratum B (odd rows, the key's lowest bit) has more cases.
  const double base = o.strataGiven() && (rowKey & 1) != 0 ? std::min(o.caseFraction + 0.3, 0.95) : o.caseFraction;
  const double p = base + o.plantedEffect * static_cast<double>(signSum);
  return std::clamp(p, 0.0, 1.0);
}

}  // namespace

// Strata keep the planted SNPs spread over the whole index range, and pairing stratum k
// with stratum k + K keeps the two SNPs of a pair far apart (usually in different files).
std::vector<SnpPair> ChoosePlantedPairs(const Options& o) {
  std::vector<SnpPair> pairs;
  if (o.planted == 0) return pairs;
  const std::uint64_t strata = 2 * o.planted;
  SplitMix64 rng(DomainKey(o.seed, Domain::kPlantedChoice));
  std::vector<std::uint64_t> chosen(strata);
  for (std::uint64_t s = 0; s < strata; ++s) {
    const std::uint64_t lo = StratumStart(s, strata, o.snps);
    const std::uint64_t hi = StratumStart(s + 1, strata, o.snps);
    chosen[s] = lo + Below(rng.Next(), hi - lo);
  }
  for (std::uint64_t k = 0; k < o.planted; ++k) pairs.push_back({chosen[k], chosen[k + o.planted]});
  return pairs;
}

namespace {

std::vector<GenotypeThresholds> ShiftedThresholds(const Options& o, const std::vector<SnpPair>& planted, double shift) {
  const std::uint64_t key = DomainKey(o.seed, Domain::kAlleleFrequency);
  std::vector<GenotypeThresholds> thresholds(o.snps);
  for (std::uint64_t j = 0; j < o.snps; ++j) {
    const double u = UnitInterval(KeyedHash(key, j));
    const double maf = o.mafMin + (o.mafMax - o.mafMin) * u;
    thresholds[j] = ThresholdsFor(std::min(std::min(maf, o.mafMax) + shift, 0.5));
  }
  // Frequency 0.5 makes the heterozygote indicator a fair coin, which is what makes the
  // planted interaction free of marginal effects.
  for (const SnpPair& pair : planted) {
    thresholds[pair.a] = ThresholdsFor(0.5);
    thresholds[pair.b] = ThresholdsFor(0.5);
  }
  return thresholds;
}

}  // namespace

std::vector<GenotypeThresholds> SnpThresholds(const Options& o, const std::vector<SnpPair>& planted) {
  return ShiftedThresholds(o, planted, 0.0);
}

std::vector<GenotypeThresholds> StratumBThresholds(const Options& o, const std::vector<SnpPair>& planted) {
  return ShiftedThresholds(o, planted, o.strataShift);
}

MissingCalls::MissingCalls(std::uint64_t seed, double rate)
    : key_(DomainKey(seed, Domain::kMissingCall)),
      threshold_(static_cast<std::uint64_t>(std::ldexp(rate, 64))),
      none_(rate == 0.0) {}

// One byte per sample is affordable even for very large runs.
std::vector<char> DrawPhenotypes(const Options& o, const GenotypeSource& genotypes,
                                 const std::vector<SnpPair>& planted) {
  const std::uint64_t key = DomainKey(o.seed, Domain::kPhenotype);
  std::vector<char> phenotypes(o.samples);
  for (std::uint64_t r = 0; r < o.samples; ++r) {
    const double p = CaseProbability(o, genotypes, planted, genotypes.RowKey(r));
    const bool isCase = UnitInterval(KeyedHash(key, r)) < p;
    phenotypes[r] = isCase ? '1' : '0';
  }
  return phenotypes;
}

}  // namespace pairscreen::tools
