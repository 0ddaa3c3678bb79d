#pragma once
// The random numbers of make-dataset: every random quantity is a pure function of (seed,
// what, row, column), computed by a counter-based hash. That keeps memory independent of
// samples x SNPs, lets every output file be written row by row or SNP by SNP on its own,
// and makes the output bytes depend only on the options (no library distributions, whose
// output differs between standard library versions).

#include <cstdint>

namespace pairscreen::tools {

// The splitmix64 finaliser: a bijective avalanche mix, good enough that consecutive
// counters give independent-looking 64-bit values.
constexpr std::uint64_t Mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kColumnStep = 0xD1B54A32D192ED03ULL;

// Separate domains so that, e.g., the allele frequency of SNP j and the genotype of row j
// never share a hash input.
enum class Domain : std::uint64_t {
  kGenotype = 1,
  kAlleleFrequency = 2,
  kPhenotype = 3,
  kPlantedChoice = 4,
  kMissingCall = 5,
};

inline std::uint64_t DomainKey(std::uint64_t seed, Domain domain) {
  return Mix64(Mix64(seed + kGolden) ^ (static_cast<std::uint64_t>(domain) * kColumnStep));
}

// The hash of counter `counter` (a row, a SNP) under `key`.
inline std::uint64_t KeyedHash(std::uint64_t key, std::uint64_t counter) { return Mix64(key + (counter + 1) * kGolden); }

// The hash of a column under a row's key.
inline std::uint64_t ColumnHash(std::uint64_t rowKey, std::uint64_t column) {
  return Mix64(rowKey + column * kColumnStep);
}

// 53 random bits map exactly onto the doubles of [0, 1).
inline double UnitInterval(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// Lemire's multiply-shift: maps 64 random bits onto [0, n) without a division.
inline std::uint64_t Below(std::uint64_t bits, std::uint64_t n) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(bits) * n) >> 64);
}

// A stream of hashes of consecutive counters.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ += kGolden;
    return Mix64(state_);
  }

 private:
  std::uint64_t state_;
};

}  // namespace pairscreen::tools
