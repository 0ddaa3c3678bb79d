// What the pairs share: the samples with every covariate, the checks that the
// covariates can be fitted at all, and their covariates-only fit.

#include <cmath>
#include <string>

#include "followup/followup_error.h"
#include "followup/pair_followup.h"

namespace pairscreen {
namespace {

// Pivoted QR rank below this, relative to the largest pivot of standardized columns,
// marks a column as a combination of the others.
constexpr double kCollinearThreshold = 1e-9;

void CheckShape(const FollowupData& data) {
  if (static_cast<std::size_t>(data.covariates.rows()) != data.phenotype.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.covariates.rows()) +
                        " covariate rows but " + std::to_string(data.phenotype.size()) + " phenotypes");
  }
  if (static_cast<std::size_t>(data.covariates.cols()) != data.covariateNames.size()) {
    throw FollowupError("follow-up data: " + std::to_string(data.covariates.cols()) +
                        " covariate columns but " + std::to_string(data.covariateNames.size()) + " names");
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

// Adds the covariates one by one after the intercept, so that the one named is the first
// that the intercept and the covariates before it already explain.
void CheckCovariatesFittable(const Eigen::MatrixXd& covariates, const std::vector<std::string>& names) {
  const Eigen::Index n = covariates.rows();
  const int q = static_cast<int>(covariates.cols());
  Eigen::MatrixXd standardized(n, q + 1);
  standardized.col(0).setConstant(1.0 / std::sqrt(static_cast<double>(n)));
  for (int c = 0; c < q; ++c) {
    if (covariates.col(c).maxCoeff() == covariates.col(c).minCoeff()) {
      throw FollowupError("covariate " + names[c] + " is constant over the " + std::to_string(n) +
                          " samples with every covariate");
    }
    const double norm = covariates.col(c).norm();
    standardized.col(c + 1) = covariates.col(c) / norm;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(standardized.leftCols(c + 2));
    qr.setThreshold(kCollinearThreshold);
    if (qr.rank() < c + 2) {
      throw FollowupError("covariate " + names[c] + " is collinear with " + NamesBefore(names, c) +
                          "; leave one of them out");
    }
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
