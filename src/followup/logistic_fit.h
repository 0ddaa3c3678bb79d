#pragma once
// Maximum-likelihood logistic regression by Newton-Raphson (IRLS) for designs made of a
// dense block and one factor: the leftmost `denseColumns` columns of a dense matrix, then
// one indicator column per level of the factor. A factor of one level is the intercept.
// Samples of the factor's "out" level (== levels) take no part in the fit, which is how
// missing genotypes and the samples of exactly fitted levels are left out without copying.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace pairscreen {

// Row-major, so that the sums per level add whole rows: one pass over the samples.
using DenseRows = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct LogisticDesign {
  const DenseRows* dense = nullptr;  // samples x (at least denseColumns)
  int denseColumns = 0;
  const std::int32_t* level = nullptr;     // per sample 0 .. levels-1, or levels for "out"
  int levels = 0;
};

enum class FitStatus {
  kConverged,
  kNotConverged,  // no convergence within the iteration limit
  kSeparated,     // converged only towards fitted probabilities of 0 or 1
  kSingular,      // the information matrix could not be factorized
};

struct LogisticFit {
  FitStatus status = FitStatus::kConverged;
  double deviance = 0.0;
  int iterations = 0;
  // Dense coefficients, then one per level; an aliased coefficient is 0.
  Eigen::VectorXd coefficients;
  std::vector<bool> aliased;
};

// One fitter per thread: it keeps its sample-sized buffers from fit to fit.
class LogisticFitter {
 public:
  static constexpr int kMaxIterations = 25;

  explicit LogisticFitter(Eigen::Index samples);

  // Fits from `start` (dense coefficients, then levels; size denseColumns + levels).
  // y holds 1 for a case and 0 for a control.
  LogisticFit Fit(const LogisticDesign& design, const std::uint8_t* y, const Eigen::VectorXd& start);

  // The standard error of coefficient `index` of the last converged fit, which was of
  // `design`: from the information matrix at its final coefficients (not at those the last
  // Newton step started from, which sit up to the square root of the tolerance away and
  // move a standard error of a sparse cell by 1e-5); NaN for an aliased coefficient.
  double StandardError(const LogisticDesign& design, int index);

 private:
  double Evaluate(const LogisticDesign& design, const std::uint8_t* y, const Eigen::VectorXd& eta);
  void LinearPredictor(const LogisticDesign& design, const Eigen::VectorXd& beta, Eigen::VectorXd& eta);
  void BuildInformation(const LogisticDesign& design);
  void FindAliased(const LogisticDesign& design);
  bool SolveStep();
  double MaxAbsoluteEta(const LogisticDesign& design) const;

  Eigen::Index samples_;
  Eigen::VectorXd eta_, trialEta_, etaStep_, weight_, sqrtWeight_, residual_;
  Eigen::MatrixXd weightedDense_;
  DenseRows levelCross_;  // (levels + 1) x dense columns: weighted column sums per level
  Eigen::MatrixXd information_;  // lower triangle filled
  Eigen::VectorXd score_;
  std::vector<int> kept_;
  std::vector<bool> aliased_;
  Eigen::MatrixXd keptInformation_;
  Eigen::VectorXd keptScore_, keptStep_, step_, levelSums_, residualSums_;
  Eigen::LLT<Eigen::MatrixXd> factor_;
  bool factorValid_ = false;
  bool factorAtFinal_ = false;  // factor_ is of the information at the final coefficients
};

}  // namespace pairscreen
