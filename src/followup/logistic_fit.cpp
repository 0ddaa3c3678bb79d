// Newton-Raphson for the logistic model. The information matrix is built from its blocks:
// a dense product for the dense columns (the expensive part, n x m^2 / 2), and sums per
// level for the factor, whose indicator columns never need to be formed.

#include "followup/logistic_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "followup/collinearity.h"

namespace pairscreen {
namespace {

// Converged when the Newton decrement (the predicted fall of the deviance) is below this
// fraction of the deviance: Newton's quadratic convergence then leaves an error far
// below it after the final step.
constexpr double kRelativeTolerance = 1e-10;
// A converged fit with a linear predictor beyond this (a fitted probability within 3e-7
// of 0 or 1) is the sign of separation: the deviance approaches a limit while the
// coefficients grow without bound.
constexpr double kSeparatedEta = 15.0;
constexpr int kMaxHalvings = 30;

}  // namespace

LogisticFitter::LogisticFitter(Eigen::Index samples)
    : samples_(samples),
      eta_(samples),
      trialEta_(samples),
      etaStep_(samples),
      weight_(samples),
      sqrtWeight_(samples),
      residual_(samples) {}

void LogisticFitter::LinearPredictor(const LogisticDesign& design, const Eigen::VectorXd& beta,
                                     Eigen::VectorXd& eta) {
  const int m = design.denseColumns;
  if (m > 0) {
    eta.noalias() = design.dense->leftCols(m) * beta.head(m);
  } else {
    eta.setZero();
  }
  levelSums_.resize(design.levels + 1);
  levelSums_.head(design.levels) = beta.segment(m, design.levels);
  levelSums_[design.levels] = 0.0;
  for (Eigen::Index i = 0; i < samples_; ++i) eta[i] += levelSums_[design.level[i]];
}

// The deviance at eta, and the weights and score residuals that go with it. The
// deviance of a sample is 2 (max(s, 0) + log(1 + e)) with s = -eta for a case, eta for a
// control and e = exp(-|eta|); the logs of (1 + e), each in (1, 2], are taken of products
// of kLogBatch of them: one log per batch instead of per sample, exact to ~1e-15 a batch.
double LogisticFitter::Evaluate(const LogisticDesign& design, const std::uint8_t* y,
                                const Eigen::VectorXd& eta) {
  constexpr int kLogBatch = 32;
  double linearPart = 0.0, logPart = 0.0, product = 1.0;
  int inBatch = 0;
  for (Eigen::Index i = 0; i < samples_; ++i) {
    if (design.level[i] == design.levels) {
      weight_[i] = sqrtWeight_[i] = residual_[i] = 0.0;
      continue;
    }
    const double linear = eta[i];
    const double e = std::exp(-std::fabs(linear));  // never overflows
    const double onePlus = 1.0 + e;
    const double mu = linear >= 0 ? 1.0 / onePlus : e / onePlus;
    const double w = e / (onePlus * onePlus);
    weight_[i] = w;
    sqrtWeight_[i] = std::sqrt(w);
    residual_[i] = static_cast<double>(y[i]) - mu;
    const double signedEta = y[i] ? -linear : linear;
    linearPart += std::max(signedEta, 0.0);
    product *= onePlus;
    if (++inBatch == kLogBatch) {
      logPart += std::log(product);
      product = 1.0;
      inBatch = 0;
    }
  }
  logPart += std::log(product);
  return 2.0 * (linearPart + logPart);
}

void LogisticFitter::BuildInformation(const LogisticDesign& design) {
  const int m = design.denseColumns;
  const int levels = design.levels;
  const int p = m + levels;
  information_.setZero(p, p);
  score_.resize(p);
  levelSums_.setZero(levels + 1);
  residualSums_.setZero(levels + 1);
  levelCross_.setZero(levels + 1, m);
  const int stride = static_cast<int>(design.dense->cols());
  const double* rows = design.dense->data();
  double* cross = levelCross_.data();
  for (Eigen::Index i = 0; i < samples_; ++i) {
    const std::int32_t l = design.level[i];
    const double w = weight_[i];
    levelSums_[l] += w;
    residualSums_[l] += residual_[i];
    const double* x = rows + i * stride;
    double* sum = cross + static_cast<std::ptrdiff_t>(l) * m;
    for (int c = 0; c < m; ++c) sum[c] += w * x[c];
  }
  if (m > 0) {
    const auto dense = design.dense->leftCols(m);
    weightedDense_.resize(samples_, m);
    weightedDense_ = dense.array().colwise() * sqrtWeight_.array();
    information_.topLeftCorner(m, m).selfadjointView<Eigen::Lower>().rankUpdate(weightedDense_.transpose());
    score_.head(m).noalias() = dense.transpose() * residual_;
    information_.bottomLeftCorner(levels, m) = levelCross_.topRows(levels);
  }
  for (int l = 0; l < levels; ++l) {
    information_(m + l, m + l) = levelSums_[l];
    score_[m + l] = residualSums_[l];
  }
}

// Keeps the columns in the order levels, then dense columns (the intercept first, as a
// model formula would), each one unless it lies in the span of those kept before it.
void LogisticFitter::FindAliased(const LogisticDesign& design) {
  const int m = design.denseColumns;
  const int p = m + design.levels;
  std::vector<int> order;
  for (int l = 0; l < design.levels; ++l) order.push_back(m + l);
  for (int c = 0; c < m; ++c) order.push_back(c);
  aliased_.assign(p, true);
  kept_.clear();
  for (int k : order) {  // the weighted rule of collinearity.h: aliased, its coefficient 0
    if (!LiesInSpan(UnexplainedFraction(information_, kept_, k))) {
      kept_.push_back(k);
      aliased_[k] = false;
    }
  }
  std::sort(kept_.begin(), kept_.end());
}

bool LogisticFitter::SolveStep() {
  const int r = static_cast<int>(kept_.size());
  keptInformation_.resize(r, r);
  keptScore_.resize(r);
  for (int a = 0; a < r; ++a) {
    keptScore_[a] = score_[kept_[a]];
    for (int b = 0; b < r; ++b) keptInformation_(a, b) = SymmetricAt(information_, kept_[a], kept_[b]);
  }
  factor_.compute(keptInformation_);
  factorValid_ = factor_.info() == Eigen::Success;
  if (!factorValid_) return false;
  keptStep_ = factor_.solve(keptScore_);
  step_.setZero(information_.rows());
  for (int a = 0; a < r; ++a) step_[kept_[a]] = keptStep_[a];
  return keptStep_.allFinite();
}

double LogisticFitter::MaxAbsoluteEta(const LogisticDesign& design) const {
  double largest = 0.0;
  for (Eigen::Index i = 0; i < samples_; ++i) {
    if (design.level[i] != design.levels) largest = std::max(largest, std::fabs(eta_[i]));
  }
  return largest;
}

LogisticFit LogisticFitter::Fit(const LogisticDesign& design, const std::uint8_t* y,
                                const Eigen::VectorXd& start) {
  const int m = design.denseColumns;
  const int p = m + design.levels;
  LogisticFit fit;
  fit.coefficients = start;
  factorValid_ = false;
  factorAtFinal_ = false;
  if (design.levels == 0) {  // no sample takes part: nothing to fit, nothing left
    fit.aliased.assign(p, true);
    fit.coefficients.setZero();
    return fit;
  }
  Eigen::VectorXd& beta = fit.coefficients;
  LinearPredictor(design, beta, eta_);
  double deviance = Evaluate(design, y, eta_);
  bool converged = false;
  for (int iteration = 1; iteration <= kMaxIterations && !converged; ++iteration) {
    fit.iterations = iteration;
    BuildInformation(design);
    if (iteration == 1) {
      FindAliased(design);
      bool moved = false;
      for (int k = 0; k < p; ++k) {
        if (aliased_[k] && beta[k] != 0.0) beta[k] = 0.0, moved = true;
      }
      if (moved) {  // an aliased start value would shift the coefficients of its span
        LinearPredictor(design, beta, eta_);
        deviance = Evaluate(design, y, eta_);
        BuildInformation(design);
      }
    }
    if (!SolveStep()) {
      fit.status = FitStatus::kSingular;
      fit.deviance = std::numeric_limits<double>::quiet_NaN();
      fit.aliased = aliased_;
      return fit;
    }
    const double decrement = keptScore_.dot(keptStep_);
    LinearPredictor(design, step_, etaStep_);
    double scale = 1.0;
    double trialDeviance = deviance;
    for (int halving = 0;; ++halving) {  // the scale of the last trial is the one taken
      trialEta_ = eta_ + scale * etaStep_;
      trialDeviance = Evaluate(design, y, trialEta_);
      if (std::isfinite(trialDeviance) && trialDeviance <= deviance + 1e-9 * (1.0 + deviance)) break;
      if (halving == kMaxHalvings) break;
      scale *= 0.5;
    }
    beta += scale * step_;
    eta_.swap(trialEta_);
    deviance = trialDeviance;
    converged = decrement < kRelativeTolerance * (1.0 + deviance);
  }
  fit.deviance = deviance;
  fit.aliased = aliased_;
  if (!converged) {
    fit.status = FitStatus::kNotConverged;
  } else if (MaxAbsoluteEta(design) > kSeparatedEta) {
    fit.status = FitStatus::kSeparated;
  }
  return fit;
}

double LogisticFitter::StandardError(const LogisticDesign& design, int index) {
  if (factorValid_ && !factorAtFinal_) {  // the weights are those of the final linear predictor
    BuildInformation(design);
    SolveStep();
    factorAtFinal_ = true;
  }
  const auto found = std::find(kept_.begin(), kept_.end(), index);
  if (!factorValid_ || found == kept_.end()) return std::numeric_limits<double>::quiet_NaN();
  const Eigen::Index position = found - kept_.begin();
  Eigen::VectorXd unit = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(kept_.size()));
  unit[position] = 1.0;
  return std::sqrt(factor_.solve(unit)[position]);
}

}  // namespace pairscreen
