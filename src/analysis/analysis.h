#pragma once
// Association analysis and results: the marginal test, the pair statistics and their
// screening, the list of recorded pairs and the result files.

#include <cstdint>
#include <vector>

#include "genotype/genotype.h"

namespace pairscreen {

// ---- Built-in constants -------------------------------------------------------------

constexpr double kMarginalGate = 30.0;
constexpr double kPartialThreshold = 40.0;
constexpr double kFullThreshold = 60.0;
constexpr std::int32_t kProgressPeriod = 100;

// ---- Statistics shared by every engine (compiled without contraction) ---------------

// H(Y) of the case/control split.
double PhenotypeEntropy(std::int32_t ncase, std::int32_t n);

// Subtracts one SNP's entropy terms into hx (genotype) and hxy (joint), given the case
// counts a[g] and the control counts b[g] of genotypes 0, 1 and 2.
void AccumulateGenotypeEntropies(const std::int32_t a[3], const std::int32_t b[3], std::int32_t n,
                                 double& hx, double& hxy);

// ((H(X) - H(X,Y)) + H(Y)) x n x 2.0
double MarginalStatistic(double hx, double hxy, double hy, std::int32_t n);

struct PairStatistics {
  double partialA;
  double partialB;
  double full;
};

// The three likelihood-ratio statistics of one filled PairTable; countsA and countsB are
// the GenotypeCounts records of the pair's first and second SNP.
PairStatistics ComputePairStatistics(const std::int32_t* table, const std::int32_t* countsA,
                                     const std::int32_t* countsB, std::int32_t ncase,
                                     std::int32_t nctrl, std::int32_t n);

// Both marginals strictly below the gate; a value that is not a number fails.
inline bool PassesMarginalGate(double marginalA, double marginalB) {
  return marginalA < kMarginalGate && marginalB < kMarginalGate;
}

// Strictly above a threshold; a value that is not a number is not above.
inline bool MeetsRecordRule(const PairStatistics& s) {
  return s.partialA > kPartialThreshold || s.partialB > kPartialThreshold ||
         s.full > kFullThreshold;
}

// ---- Association records ------------------------------------------------------------

// Recorded pairs in two parallel arrays sharing one count and one capacity: the index
// array holds snpA, snpB of record r at 2r, 2r+1; the statistic array partialA,
// partialB, full at 3r, 3r+1, 3r+2. Capacity starts at 50000 and doubles.
class AssociationList {
 public:
  static constexpr std::int32_t kInitialCapacity = 50000;
  static constexpr std::int32_t kMaxCount = INT32_MAX;

  explicit AssociationList(std::int32_t initialCapacity = kInitialCapacity,
                           std::int32_t maxCount = kMaxCount);
  ~AssociationList();
  AssociationList(const AssociationList&) = delete;
  AssociationList& operator=(const AssociationList&) = delete;

  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  std::int32_t snpA(std::int32_t r) const { return index_[2 * static_cast<std::size_t>(r)]; }
  std::int32_t snpB(std::int32_t r) const { return index_[2 * static_cast<std::size_t>(r) + 1]; }
  const double* statistics(std::int32_t r) const { return statistic_ + 3 * static_cast<std::size_t>(r); }

  // Releases the index array, then the statistic array.
  void Release();

 private:
  friend void AppendAssociationRecord(AssociationList&, std::int32_t, std::int32_t, double,
                                      double, double);
  void Grow();

  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t maxCount_;
  std::int32_t* index_ = nullptr;
  double* statistic_ = nullptr;
};

// Throws a RunError when the list would hold more records than a signed 32-bit count
// can express, and std::bad_alloc when it cannot grow.
void AppendAssociationRecord(AssociationList& list, std::int32_t snpA, std::int32_t snpB,
                             double partialA, double partialB, double full);

// ---- The literal screening ------------------------------------------------------------

// Genotype, joint and marginal arrays of p doubles each; the marginal array is the
// result that later phases read.
struct MarginalArrays {
  std::vector<double> genotypeEntropy;
  std::vector<double> jointEntropy;
  std::vector<double> marginal;
};

void FillGenotypeEntropies(const GenotypePlanes& planes, std::int32_t p, std::int32_t n,
                           std::int32_t nLongIntcase, std::int32_t nLongIntctrl,
                           double* genotypeEntropy, double* jointEntropy);

// Computes every SNP's marginal statistic and writes MarginalAssociation.txt.
void MarginalTest(const GenotypePlanes& planes, std::int32_t p, std::int32_t n,
                  std::int32_t ncase, std::int32_t nLongIntcase, std::int32_t nLongIntctrl,
                  MarginalArrays& arrays);

// Marginal statistics from entropy arrays, and the file "%f\n" per SNP; shared by engines.
void FinishMarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase, MarginalArrays& arrays);

// Prints the two threshold lines.
void PrintThresholdLines();
// Prints the progress line after the pairs of first SNP a when a + 1 is a multiple of 100.
void PrintProgressAfter(std::int32_t a);

void ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase, std::int32_t nctrl,
                 const std::int32_t* genotypeCounts, const double* marginal,
                 const GenotypePlanes& planes, std::int32_t nLongIntcase,
                 std::int32_t nLongIntctrl, std::int32_t* pairTable, AssociationList& list);

// Writes AssociationRecords.txt: one line per record with the marginals of both SNPs.
void WriteAssociationRecords(const AssociationList& list, const double* marginal);

}  // namespace pairscreen
