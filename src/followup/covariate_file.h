#pragma once
// The covariate file: a header `FID IID NAME ...` (or `#FID IID ...`, or `IID NAME ...`
// to match samples by IID alone), then one line per sample with its ids and one number
// (or NA) per covariate, white-space separated (spaces or tabs).

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "followup/pair_followup.h"

namespace pairscreen {

struct SampleId {
  std::string fid;
  std::string iid;
};

// The selected columns of a covariate file; a missing value (NA) is NaN.
struct CovariateTable {
  std::string file;
  std::vector<std::string> names;
  std::vector<SampleId> samples;  // fid empty when the header names IID alone
  Eigen::MatrixXd values;  // samples x names
  bool byIidOnly = false;  // samples are matched by IID alone
};

// A column list that selects no column: the file gives the choice of samples only (as a
// strata table that is the covariate table and has no other column). An empty name is
// never a header field nor a name the command line takes.
inline const std::vector<std::string> kNoCovariateColumns = {""};

// Reads the columns named in `columns` (every column when it is empty, none when it is
// kNoCovariateColumns), in that order.
// Throws a FollowupError "FILE:LINE: WHAT" for a named column absent from the header, a
// value that is neither a number nor NA, a sample listed twice or a wrong field count,
// and a FollowupError for a column named twice in `columns`.
CovariateTable ReadCovariateFile(const std::string& path,
                                 const std::vector<std::string>& columns = {});
CovariateTable ParseCovariates(std::istream& in, const std::string& file,
                               const std::vector<std::string>& columns = {});

// The follow-up data of the data set's samples in their own order, with the covariates
// matched by FID and IID (by IID alone when the table's header names IID alone). A sample absent from the file is marked left out (and gets NaN
// values), one with an NA keeps its NaN; either is left out of every fit, and both kinds
// are counted.
struct CovariateMatch {
  FollowupData data;
  std::int32_t absentFromFile = 0;
  std::int32_t missingValue = 0;
};

CovariateMatch MatchCovariates(const CovariateTable& table, const std::vector<SampleId>& samples,
                               const std::vector<std::uint8_t>& phenotype);

}  // namespace pairscreen
