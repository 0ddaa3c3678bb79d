/*
 * Solves for the combination of kept columns nearest to column k by an LDLT factorisation of their
 * Gram block, and subtracts what it explains from the column's squared norm.
 */
#include "followup/collinearity.h"

namespace pairscreen {
double UnexplainedFraction(const Eigen::MatrixXd& lower, const std::vector<int>& kept, int k) {
  const double own = lower(k, k);
  // Negated so that NaN also counts as no norm.
  if (!(own > 0.0)) return 0.0;
  if (kept.empty()) return 1.0;
  const int r = static_cast<int>(kept.size());
  Eigen::MatrixXd block(r, r);
  Eigen::VectorXd cross(r);
  for (int a = 0; a < r; ++a) {
    cross[a] = SymmetricAt(lower, kept[a], k);
    for (int b = 0; b < r; ++b) block(a, b) = SymmetricAt(lower, kept[a], kept[b]);
  }
  const Eigen::LDLT<Eigen::MatrixXd> span(block);
  return (own - cross.dot(span.solve(cross))) / own;
}

}  // namespace pairscreen
