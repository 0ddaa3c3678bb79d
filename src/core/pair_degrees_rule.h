#pragma once
// The degrees of freedom of the three pair tests, for a 2 x 3 x 3 table of group by the
// genotypes of two SNPs held in any layout and count type. The screen counts pair tables
// of 32-bit cells, the covariate follow-up tallies its fitted samples in 64-bit cells;
// both take their degrees from this one rule. Header only, so that the follow-up shares
// it without linking the screen's code.
//
// A two-way table with r non-empty rows and c non-empty columns has
// max(r-1, 0) * max(c-1, 0); a partial test sums that over the strata of the SNP it
// conditions on.

#include <array>
#include <cstdint>

namespace pairscreen {

constexpr int TwoWayDegrees(int nonEmptyRows, int nonEmptyColumns) {
  return (nonEmptyRows > 1 ? nonEmptyRows - 1 : 0) * (nonEmptyColumns > 1 ? nonEmptyColumns - 1 : 0);
}

struct PairDegreesOfFreedom {
  int partialA;  // group by the first SNP's genotype, summed over the second SNP's strata
  int partialB;  // group by the second SNP's genotype, summed over the first SNP's strata
  int full;      // group by the nine joint genotypes
};

// count(k, i, j): the samples of group k (0 or 1) with genotype i of the first SNP and
// genotype j of the second, never negative.
template <typename Count>
int FullDegreesOf(const Count& count) {
  bool groupSeen[2] = {false, false};
  int cells = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool seen0 = count(0, i, j) > 0;
      const bool seen1 = count(1, i, j) > 0;
      groupSeen[0] = groupSeen[0] || seen0;
      groupSeen[1] = groupSeen[1] || seen1;
      cells += (seen0 || seen1) ? 1 : 0;
    }
  }
  return TwoWayDegrees(int{groupSeen[0]} + int{groupSeen[1]}, cells);
}

// Group by the genotype of one SNP within genotype `stratum` of the other; with
// `stratumOfB` the stratum is a genotype of the second SNP and the columns are the first's.
template <typename Count>
int StratumDegreesOf(const Count& count, int stratum, bool stratumOfB) {
  bool groupSeen[2] = {false, false};
  int columns = 0;
  for (int g = 0; g < 3; ++g) {
    bool seen = false;
    for (int k = 0; k < 2; ++k) {
      if ((stratumOfB ? count(k, g, stratum) : count(k, stratum, g)) > 0) seen = groupSeen[k] = true;
    }
    columns += seen ? 1 : 0;
  }
  return TwoWayDegrees(int{groupSeen[0]} + int{groupSeen[1]}, columns);
}

// With every cell of the table filled: {6, 6, 8}.
template <typename Count>
PairDegreesOfFreedom PairDegreesOf(const Count& count) {
  PairDegreesOfFreedom df{0, 0, FullDegreesOf(count)};
  for (int stratum = 0; stratum < 3; ++stratum) {
    df.partialA += StratumDegreesOf(count, stratum, /*stratumOfB=*/true);
    df.partialB += StratumDegreesOf(count, stratum, /*stratumOfB=*/false);
  }
  return df;
}

// The same rule from the occupied cells of each group as 9-bit masks (bit 3i + j set when
// group k has a sample of genotype i of the first SNP and j of the second), for a filter
// that asks it of many pairs; the test of the rule checks it against PairDegreesOf for
// every pattern.
// The set bits of every 9-bit mask, without a popcount instruction (not in every build).
inline constexpr std::array<std::uint8_t, 512> kBitsOfNineBitMask = [] {
  std::array<std::uint8_t, 512> bits{};
  for (unsigned m = 1; m < 512; ++m) bits[m] = static_cast<std::uint8_t>((m & 1) + bits[m >> 1]);
  return bits;
}();

constexpr PairDegreesOfFreedom PairDegreesOfOccupied(unsigned cases, unsigned controls) {
  const auto bits = [](unsigned mask) { return int{kBitsOfNineBitMask[mask & 0x1ffu]}; };
  const unsigned any = cases | controls;
  // (groups present - 1) x (cells occupied - 1) over one slice of the cells.
  const auto slice = [&](unsigned mask) {
    const int groups = int{(cases & mask) != 0} + int{(controls & mask) != 0};
    return TwoWayDegrees(groups, bits(any & mask));
  };
  PairDegreesOfFreedom df{0, 0, slice(0x1ffu)};
  for (int g = 0; g < 3; ++g) {
    df.partialA += slice(0x49u << g);       // genotype g of the second SNP: cells g, 3 + g, 6 + g
    df.partialB += slice(0x7u << (3 * g));  // genotype g of the first SNP: cells 3g .. 3g + 2
  }
  return df;
}

}  // namespace pairscreen
