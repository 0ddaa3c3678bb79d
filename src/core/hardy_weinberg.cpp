#include "core/hardy_weinberg.h"

#include <algorithm>

namespace pairscreen {

// The published algorithm, step for step and in its order of operations: the fixture's R
// script computes the same values to the last bit, so SNPs right at a --hwe cut fall on
// the same side in both.
double HardyWeinbergExactP(std::int64_t homozygous1, std::int64_t heterozygous, std::int64_t homozygous2,
                           std::vector<double>& scratch) {
  const std::int64_t rareHomozygous = std::min(homozygous1, homozygous2);
  const std::int64_t commonHomozygous = std::max(homozygous1, homozygous2);
  const std::int64_t genotypes = rareHomozygous + commonHomozygous + heterozygous;
  if (genotypes == 0) return 1.0;
  const std::int64_t rareCopies = 2 * rareHomozygous + heterozygous;
  scratch.assign(static_cast<std::size_t>(rareCopies + 1), 0.0);
  double* probability = scratch.data();

  // The most likely heterozygote count, of the parity of the rare allele's copies.
  std::int64_t mid = rareCopies * (2 * genotypes - rareCopies) / (2 * genotypes);
  if ((rareCopies & 1) != (mid & 1)) ++mid;

  // Each probability follows from its neighbour nearer the mode, downwards and upwards:
  // two chains of dependent divisions, computed side by side; the sum then adds them in
  // the published order (the mode, downwards, upwards), so its rounding is the same.
  probability[mid] = 1.0;
  std::int64_t down = mid, downHomR = (rareCopies - mid) / 2, downHomC = genotypes - mid - downHomR;
  std::int64_t up = mid, upHomR = downHomR, upHomC = downHomC;
  while (down > 1 || up <= rareCopies - 2) {
    if (down > 1) {
      probability[down - 2] = probability[down] * static_cast<double>(down) * (static_cast<double>(down) - 1.0) /
                              (4.0 * (static_cast<double>(downHomR) + 1.0) * (static_cast<double>(downHomC) + 1.0));
      down -= 2;
      ++downHomR;
      ++downHomC;
    }
    if (up <= rareCopies - 2) {
      probability[up + 2] = probability[up] * 4.0 * static_cast<double>(upHomR) * static_cast<double>(upHomC) /
                            ((static_cast<double>(up) + 2.0) * (static_cast<double>(up) + 1.0));
      up += 2;
      --upHomR;
      --upHomC;
    }
  }
  double sum = probability[mid];
  for (std::int64_t h = mid - 2; h >= 0; h -= 2) sum += probability[h];
  for (std::int64_t h = mid + 2; h <= rareCopies; h += 2) sum += probability[h];
  // Heterozygote counts of the other parity have probability 0: dividing them, or adding
  // them to p, changes no bit, so only the counts of the observed parity are visited.
  for (std::int64_t i = rareCopies % 2; i <= rareCopies; i += 2) probability[i] /= sum;
  double p = 0.0;
  for (std::int64_t i = rareCopies % 2; i <= rareCopies; i += 2) {
    if (probability[i] > probability[heterozygous]) continue;
    p += probability[i];
  }
  return p > 1.0 ? 1.0 : p;
}

}  // namespace pairscreen
