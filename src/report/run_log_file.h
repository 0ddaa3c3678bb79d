#pragma once
// PREFIX.log of pairscreen-mt --out: what was run, on what, under which rule, what it
// found and how long each phase took.

#include <array>
#include <utility>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "report/run_outcome.h"
#include "screen/record_rule.h"

namespace pairscreen {

struct RunDescription {
  std::string program = "pairscreen-mt";
  std::string version;
  std::string commandLine;
  std::string kernel;
  int threads = 1;
  int ranks = 0;  // the processes of an MPI run (0: not one)
  std::array<double, 5> phaseSeconds{};  // shape, load, marginal, screen, write
  std::vector<std::string> extraLines;   // what later steps add (inflation, follow-up)
  // The seconds of the steps after the screen's phases, in the order they ran (the
  // follow-up, the report page), each printed "seconds NAME: S" after the phases.
  std::vector<std::pair<std::string, double>> laterPhases;
};

void WriteRunLogFile(OutputFile& file, const RunDescription& run, const RecordRule& rule,
                     const RunOutcome& outcome);

// The threshold lines' text of a value: one decimal as the built-in values print, more
// digits only where the value has them.
std::string ThresholdText(double value);

}  // namespace pairscreen
