/*
 * Sums a table's counts into group, genotype and joint totals in one pass, then adds each cell's
 * term in a second, since expected counts need finished totals. The single-SNP statistics reuse
 * the same term on margins gathered in the first pass.
 */
#include "reference_statistics.h"

#include <cmath>

namespace testing_support {

namespace {
// One cell's O ln(O / E); an empty cell adds nothing, whatever its expected count.
long double Term(long double o, long double e) { return o > 0 ? o * std::log(o / e) : 0.0L; }
}  // namespace

// Cases {10, 0, 0} and controls {0, 10, 0} expect 10 * 10 / 20 = 5 in each filled cell, giving 2 *
// 20 ln 2, about 27.73.
long double ReferenceMarginal(const long double count[2][3]) {
  const long double groupSize[2] = {count[0][0] + count[0][1] + count[0][2],
                                    count[1][0] + count[1][1] + count[1][2]};
  const long double n = groupSize[0] + groupSize[1];
  long double g = 0;
  for (int k = 0; k < 2; ++k) {
    for (int x = 0; x < 3; ++x) g += Term(count[k][x], groupSize[k] * (count[0][x] + count[1][x]) / n);
  }
  return 2 * g;
}

ReferenceStatistics ReferencePairStatistics(const GenotypeTable& t) {
  long double groupSize[2] = {}, cellTotal[3][3] = {}, countA[2][3] = {}, countB[2][3] = {};
  long double totalA[3] = {}, totalB[3] = {};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const long double o = static_cast<long double>(t.o[k][i][j]);
        groupSize[k] += o;
        cellTotal[i][j] += o;
        countA[k][i] += o;
        countB[k][j] += o;
        totalA[i] += o;
        totalB[j] += o;
      }
    }
  }
  const long double n = groupSize[0] + groupSize[1];
  ReferenceStatistics r{0, 0, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const long double o = static_cast<long double>(t.o[k][i][j]);
        // If 10 of the 20 samples with b = j are in group k, a joint cell of 6 expects 3. A zero
        // total makes this 0 / 0, but its cells are empty, so Term discards the NaN.
        r.partialA += Term(o, countB[k][j] * cellTotal[i][j] / totalB[j]);
        r.partialB += Term(o, countA[k][i] * cellTotal[i][j] / totalA[i]);
        r.full += Term(o, groupSize[k] * cellTotal[i][j] / n);
      }
    }
  }
  r.partialA *= 2;
  r.partialB *= 2;
  r.full *= 2;
  r.marginalA = ReferenceMarginal(countA);
  r.marginalB = ReferenceMarginal(countB);
  return r;
}

}  // namespace testing_support
