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

  probability[mid] = 1.0;
  double sum = probability[mid];
  std::int64_t hets = mid;
  std::int64_t homR = (rareCopies - mid) / 2;
  std::int64_t homC = genotypes - hets - homR;
  for (; hets > 1; hets -= 2) {
    probability[hets - 2] = probability[hets] * static_cast<double>(hets) * (static_cast<double>(hets) - 1.0) /
                            (4.0 * (static_cast<double>(homR) + 1.0) * (static_cast<double>(homC) + 1.0));
    sum += probability[hets - 2];
    ++homR;
    ++homC;
  }
  hets = mid;
  homR = (rareCopies - mid) / 2;
  homC = genotypes - hets - homR;
  for (; hets <= rareCopies - 2; hets += 2) {
    probability[hets + 2] = probability[hets] * 4.0 * static_cast<double>(homR) * static_cast<double>(homC) /
                            ((static_cast<double>(hets) + 2.0) * (static_cast<double>(hets) + 1.0));
    sum += probability[hets + 2];
    --homR;
    --homC;
  }
  for (std::int64_t i = 0; i <= rareCopies; ++i) probability[i] /= sum;
  double p = 0.0;
  for (std::int64_t i = 0; i <= rareCopies; ++i) {
    if (probability[i] > probability[heterozygous]) continue;
    p += probability[i];
  }
  return p > 1.0 ? 1.0 : p;
}

}  // namespace pairscreen
