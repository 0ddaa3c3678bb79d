/*
 * Wires the chosen program's parts and the caller's log into one setup and runs it; threads counts
 * only for the fast parts.
 */
#include "run_parts.h"

#include <memory>

#include "run/program_parts.h"
#include "run/run_sequence.h"

namespace pairscreen::fuzz {

void RunWithParts(Parts parts, int threads, RunLog& log) {
  const ProgramParts program = parts == Parts::kLiteral ? LiteralParts() : FastParts(threads);
  RunSetup setup;
  program.WireInto(setup);
  setup.log = &log;
  RunScreen(setup);
}

}  // namespace pairscreen::fuzz
