// The process group of a program not built for MPI: this process alone.

#include "exec/rank_group.h"

namespace pairscreen {

ProcessRanks::ProcessRanks(int&, char**&) {}
ProcessRanks::~ProcessRanks() = default;
void ProcessRanks::YieldToFirstRank() const {}
void ProcessRanks::EndAll(int) const {}

}  // namespace pairscreen
