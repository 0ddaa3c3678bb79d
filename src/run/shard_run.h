#pragma once
// A shard's run written to its file (PREFIX.shard-K-of-N) for a later merge.

#include <array>
#include <string>
#include <vector>

#include "report/run_outcome.h"
#include "run/shard_file.h"

namespace pairscreen {

struct RunSetup;

// What the run log of a merge tells of the shards' run.
struct ShardDescription {
  std::string prefix;
  std::string commandLine;
  std::string kernel;
  int threads = 1;
  std::array<double, 5> phaseSeconds{};
  std::vector<std::string> leadingLogLines;
  ShardFollowUp followUp;
};

// Writes a shard's file (PREFIX.shard-K-of-N) after its run; returns the console line
// that says what it holds.
std::string WriteShardOfRun(const RunOutcome& outcome, const RunSetup& setup, const ShardDescription& description);

}  // namespace pairscreen
