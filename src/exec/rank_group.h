#pragma once
// The processes that screen one data set together (MPI ranks), as the run sees them: how
// many, which one this is, and the one collective the screen needs. A program that is not
// started under MPI is a group of one.

#include <string>
#include <vector>

namespace pairscreen {

class RankGroup {
 public:
  virtual ~RankGroup() = default;
  virtual int rank() const = 0;
  virtual int size() const = 0;
  // Every rank's bytes, in rank order, on rank 0; an empty list on the others.
  virtual std::vector<std::string> GatherToFirst(const std::string& bytes) = 0;

  // The lowest rank that failed before the end of its setup, or -1 when none did. Once
  // a screen by ranks has begun, every rank calls it exactly once: a rank that fails before
  // the end of its setup from its failure, the others when their setup is done. So a
  // failure at setup ends every rank within seconds, each through MPI's own finalize.
  int AgreeOnSetup(bool failed) {
    agreedOnSetup_ = true;
    return LowestFailedRank(failed);
  }
  void ExpectSetupAgreement() { expectsSetupAgreement_ = true; }
  bool setupAgreementPending() const { return expectsSetupAgreement_ && !agreedOnSetup_; }

  // Whether every rank's tiles have reached this one, rank 0, in the gather: from then on
  // no rank waits for another, so a failure can end this process alone.
  bool gatherComplete() const { return gatherComplete_; }
  void NoteGatherComplete() { gatherComplete_ = true; }

 protected:
  virtual int LowestFailedRank(bool failed) = 0;

 private:
  bool expectsSetupAgreement_ = false;
  bool agreedOnSetup_ = false;
  bool gatherComplete_ = false;
};

// The group this process belongs to: the one set by SetRankGroup, or a group of one.
RankGroup& CurrentRankGroup();
void SetRankGroup(RankGroup* group);

// Starts the group of the program (MPI in pairscreen-mpi, nothing in pairscreen-mt) for
// the life of main, and ends it. Throws RunError when the group cannot be started.
class ProcessRanks {
 public:
  ProcessRanks(int& argc, char**& argv);
  ~ProcessRanks();
  ProcessRanks(const ProcessRanks&) = delete;
  ProcessRanks& operator=(const ProcessRanks&) = delete;

  // What main does with a failure, before and after it prints its line. A rank other
  // than the first of several first waits a few seconds: should the first rank have
  // failed too (a failure every rank sees), it ends the job meanwhile and its line is the
  // only one. Returns at once in a group of one.
  void YieldToFirstRank() const;
  // Ends every process of the group with `status` (MPI_Abort) when there are several, so
  // that no rank waits for one that failed; returns in a group of one.
  void EndAll(int status) const;
};

}  // namespace pairscreen
