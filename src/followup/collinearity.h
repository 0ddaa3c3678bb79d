#pragma once
// The one rule for "collinear", shared by the check of the covariates before any fit and by
// the fitter's choice of aliased columns: a column is a combination of those kept before it
// when the part of its squared norm that they leave unexplained is below kCollinearTolerance
// of its squared norm. Both apply it to centred and scaled covariates (the check unweighted,
// the fitter weighted by the fit's weights), so that an offset large against a covariate's
// spread (a date YYYYMMDD, a Unix time) changes nothing.

#include <vector>

#include <Eigen/Dense>

namespace pairscreen {

inline constexpr double kCollinearTolerance = 1e-10;

// Element (i, j) of a symmetric matrix of which only the lower triangle is filled.
inline double SymmetricAt(const Eigen::MatrixXd& lower, int i, int j) { return i >= j ? lower(i, j) : lower(j, i); }

// The fraction of column k's squared norm left after the columns `kept`, from the Gram
// matrix `lower` (lower triangle filled); 0 for a column of no norm.
double UnexplainedFraction(const Eigen::MatrixXd& lower, const std::vector<int>& kept, int k);

inline bool LiesInSpan(double unexplainedFraction) { return !(unexplainedFraction > kCollinearTolerance); }

}  // namespace pairscreen
