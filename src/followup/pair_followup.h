#pragma once
// The covariate-adjusted follow-up of a pair of SNPs A and B: logistic models of the
// phenotype on the covariates C (with an intercept) plus nothing, A, B or the joint
// genotype of A and B as factors, whose deviance differences are the adjusted versions of
// the screen's three statistics; A and B both as factors, whose deviance against the joint
// genotype's is the adjusted test of no three-way interaction; and the 1-df test of the
// allele-count product a*b.
//
// Without covariates the factor models are saturated and their deviance differences are
// the screen's log-linear statistics. A level whose samples are all cases or all controls
// is fitted exactly in the limit (its coefficient runs to infinity, its samples' deviance
// to 0): such a level and its samples are left out of the models that hold its indicator
// column, which gives the limit of the deviance without iterating towards it.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "core/adjusted_pair.h"
#include "followup/logistic_fit.h"

namespace pairscreen {

// The data set's samples in order. A sample with a NaN among its covariates, or marked
// in leftOut, takes no part. leftOut is what carries a sample absent from the covariate
// file when there are no covariates (q = 0), so no NaN can mark it.
struct FollowupData {
  Eigen::MatrixXd covariates;  // samples x q, without an intercept
  std::vector<std::uint8_t> phenotype;  // 1 case, 0 control
  std::vector<std::string> covariateNames;
  std::vector<std::uint8_t> leftOut;  // empty, or one per sample: 1 leaves it out
  // Empty, or one per sample: its stratum 0, 1, ... of the strata whose indicators are
  // among the covariates. A stratum whose samples called for both SNPs of a pair are of
  // one group is fitted exactly by its indicator (its coefficient runs to infinity, its
  // samples' deviance to 0, every other fit to that without them): its samples are left
  // out of that pair's fits, which is the limit.
  std::vector<std::int32_t> stratum;
};

// A pair's follow-up result is the plain record the tables print.
using PairFollowup = AdjustedPair;

// What every pair shares: the samples with every covariate, their covariates and
// phenotype, and the covariates-only fit of all of them. Throws a FollowupError when no
// sample is left, when a covariate is constant or collinear with the others (such data is
// refused rather than silently reduced: the user chooses which covariate to drop).
class FollowupSetup {
 public:
  explicit FollowupSetup(const FollowupData& data);

  Eigen::Index samples() const { return static_cast<Eigen::Index>(rows_.size()); }
  int covariateCount() const { return static_cast<int>(covariates_.cols()); }
  const std::vector<Eigen::Index>& rows() const { return rows_; }  // data-set row of each sample
  // Centred and scaled over these samples: the offset of a covariate is the intercept's.
  const Eigen::MatrixXd& covariates() const { return covariates_; }
  const std::vector<std::uint8_t>& phenotype() const { return phenotype_; }
  const LogisticFit& nullFit() const { return nullFit_; }
  // Each sample's stratum (empty without strata) and the count of strata.
  const std::vector<std::int32_t>& stratum() const { return stratum_; }
  int strata() const { return strata_; }

 private:
  std::vector<Eigen::Index> rows_;
  std::vector<std::int32_t> stratum_;
  int strata_ = 0;
  Eigen::MatrixXd covariates_;
  std::vector<std::uint8_t> phenotype_;
  LogisticFit nullFit_;
};

// One per thread: it keeps the design and the fitter's buffers from pair to pair.
class PairFollowupFitter {
 public:
  explicit PairFollowupFitter(const FollowupSetup& setup);

  // codesA, codesB: one code per data-set sample, 0, 1, 2, or 3 for a missing genotype.
  PairFollowup Fit(const std::uint8_t* codesA, const std::uint8_t* codesB);

 private:
  // The adjusted interaction's additive model C + A + B and its deviance (NaN when not fitted).
  double AdditiveDeviance(const std::int64_t (&table)[2][3][3], const LogisticFit& null, std::string& note);
  // Marks in oneGroup_ the strata whose samples called for both SNPs are of one group.
  void FindOneGroupStrata(const std::uint8_t* codesA, const std::uint8_t* codesB);

  const FollowupSetup& setup_;
  LogisticFitter fitter_;
  DenseRows dense_;  // covariates, then a, b and a*b of the current pair
  DenseRows denseAdditive_;  // covariates, then indicators of B's genotypes but the first fitted
  std::vector<std::uint8_t> codeA_, codeB_;
  std::vector<std::int32_t> levelNull_, levelA_, levelB_, levelJoint_, levelAdditive_;
  std::vector<std::int64_t> stratumCases_, stratumControls_;
  std::vector<std::uint8_t> oneGroup_;  // per stratum
};

PairFollowup FitPair(const FollowupData& data, const std::uint8_t* codesA, const std::uint8_t* codesB);

struct SnpPairCodes {
  const std::uint8_t* codesA;
  const std::uint8_t* codesB;
};

// Fits every pair on `threads` threads (at least one); results in the order of `pairs`.
std::vector<PairFollowup> FitPairs(const FollowupSetup& setup, const std::vector<SnpPairCodes>& pairs,
                                   int threads);
std::vector<PairFollowup> FitPairs(const FollowupData& data, const std::vector<SnpPairCodes>& pairs,
                                   int threads);

}  // namespace pairscreen
