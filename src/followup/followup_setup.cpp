// What the pairs share: the samples with every covariate, the checks that the
// covariates can be fitted at all, and their covariates-only fit.

#include <algorithm>
#include <cmath>
#include <string>

#include "followup/collinearity.h"
#include "followup/followup_error.h"
#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

void CheckShape(const FollowupData& data) {
  if (static_cast<std::size_t>(data.covariates.rows()) != data.phenotype.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.covariates.rows()) +
                        " covariate rows but " + std::to_string(data.phenotype.size()) + " phenotypes");
  }
  if (static_cast<std::size_t>(data.covariates.cols()) != data.covariateNames.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.covariates.cols()) +
                        " covariate columns but " + std::to_string(data.covariateNames.size()) + " names");
  }
  if (!data.stratum.empty() && data.stratum.size() != data.phenotype.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.stratum.size()) + " strata but " +
                        std::to_string(data.phenotype.size()) + " phenotypes");
  }
  if (!data.leftOut.empty() && data.leftOut.size() != data.phenotype.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.leftOut.size()) + " left-out flags but " +
                        std::to_string(data.phenotype.size()) + " phenotypes");
  }
  for (std::uint8_t y : data.phenotype) {
    if (y > 1) throw FollowupError("follow-up data: a phenotype other than 1 (case) or 0 (control)");
  }
}

std::string NamesBefore(const std::vector<std::string>& names, int column) {
  std::string list = "the intercept";
  for (int c = 0; c < column; ++c) list += ", " + names[c];
  return list;
}

// Each covariate less its mean, over its spread: the fit's columns. An offset large against
// the spread (a date YYYYMMDD within a month, a Unix time within hours) would otherwise
// leave the covariate's own part of its column below the rule of collinearity and alias
// it away. Only the covariates' own coefficients change with this; no printed value does.
Eigen::MatrixXd CentredAndScaled(const Eigen::MatrixXd& covariates, const std::vector<std::string>& names) {
  const Eigen::Index n = covariates.rows();
  Eigen::MatrixXd standardized(n, covariates.cols());
  for (Eigen::Index c = 0; c < covariates.cols(); ++c) {
    if (covariates.col(c).maxCoeff() == covariates.col(c).minCoeff()) {
      throw FollowupError("covariate " + names[c] + " is constant over the " + std::to_string(n) +
                          " samples with every covariate");
    }
    const double mean = covariates.col(c).mean();
    standardized.col(c) = covariates.col(c).array() - mean;
    standardized.col(c) /= standardized.col(c).norm() / std::sqrt(static_cast<double>(n));
  }
  return standardized;
}

// Adds the covariates one by one after the intercept, so that the one named is the first
// that the intercept and the covariates before it already explain, by the rule the fitter
// applies to its weighted columns.
void CheckCovariatesFittable(const Eigen::MatrixXd& standardized, const std::vector<std::string>& names) {
  const Eigen::Index n = standardized.rows();
  const int q = static_cast<int>(standardized.cols());
  Eigen::MatrixXd withIntercept(n, q + 1);
  withIntercept.col(0).setOnes();
  withIntercept.rightCols(q) = standardized;
  const Eigen::MatrixXd gram = withIntercept.transpose() * withIntercept;
  std::vector<int> kept = {0};
  for (int c = 0; c < q; ++c) {
    if (LiesInSpan(UnexplainedFraction(gram, kept, c + 1))) {
      throw FollowupError("covariate " + names[c] + " is collinear with " + NamesBefore(names, c) +
                          "; leave one of them out");
    }
    kept.push_back(c + 1);
  }
}

}  // namespace

FollowupSetup::FollowupSetup(const FollowupData& data) {
  CheckShape(data);
  for (Eigen::Index r = 0; r < data.covariates.rows(); ++r) {
    const bool leftOut = !data.leftOut.empty() && data.leftOut[static_cast<std::size_t>(r)] != 0;
    if (!leftOut && !data.covariates.row(r).hasNaN()) rows_.push_back(r);
  }
  if (rows_.empty()) {
    throw FollowupError("no sample left for the follow-up: every sample misses a covariate value");
  }
  const Eigen::Index n = samples();
  const int q = static_cast<int>(data.covariates.cols());
  covariates_.resize(n, q);
  phenotype_.resize(n);
  std::int64_t cases = 0;
  for (Eigen::Index u = 0; u < n; ++u) {
    covariates_.row(u) = data.covariates.row(rows_[u]);
    phenotype_[u] = data.phenotype[rows_[u]];
    cases += phenotype_[u];
  }
  for (Eigen::Index u = 0; u < n && !data.stratum.empty(); ++u) {
    const std::int32_t k = data.stratum[static_cast<std::size_t>(rows_[u])];
    if (k < 0) throw FollowupError("follow-up data: a negative stratum");
    stratum_.push_back(k);
    strata_ = std::max(strata_, k + 1);
  }
  covariates_ = CentredAndScaled(covariates_, data.covariateNames);
  CheckCovariatesFittable(covariates_, data.covariateNames);

  // The covariates-only fit of every sample: the answer for pairs without a missing
  // genotype and the start of every other fit. One level (the intercept), unless every
  // sample is in one group, which the intercept fits exactly.
  const bool oneGroup = cases == 0 || cases == n;
  std::vector<std::int32_t> level(n, oneGroup ? 1 : 0);
  const DenseRows rows = covariates_;
  LogisticDesign design{&rows, q, level.data(), oneGroup ? 0 : 1};
  Eigen::VectorXd start = Eigen::VectorXd::Zero(q + 1);
  if (!oneGroup) {
    const double p = static_cast<double>(cases) / static_cast<double>(n);
    start[q] = std::log(p / (1.0 - p));
  }
  LogisticFitter fitter(n);
  nullFit_ = fitter.Fit(design, phenotype_.data(), start);
  nullFit_.coefficients.conservativeResize(q + 1);
  if (oneGroup) nullFit_.coefficients.setZero();
}

}  // namespace pairscreen
