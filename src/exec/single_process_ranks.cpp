// The process group of a program not built for MPI: this process alone.

#include "exec/rank_group.h"

namespace pairscreen {

ProcessRanks::ProcessRanks(int&, char**&) {}
ProcessRanks::~ProcessRanks() = default;

}  // namespace pairscreen
