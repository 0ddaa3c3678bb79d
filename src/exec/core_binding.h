#pragma once
// A launcher that binds a process to fewer cores than it runs threads (OpenMPI binds each
// rank to one core by default) makes the threads share those cores: the run is as slow as
// on that many threads. The warning says so, and how to start the ranks instead.

#include <string>

namespace pairscreen {

// The warning line for a process (rank `rank`) that runs `threads` threads while its CPU
// affinity mask holds `cores` cores; empty when there are cores enough.
std::string CoreBindingWarning(int threads, int cores, int rank);

}  // namespace pairscreen
