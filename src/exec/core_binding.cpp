/*
 * Builds the warning from its three arguments alone: 8 threads on 8 cores give an empty string,
 * while 8 on 2 give one line, without a newline, that suggests slot:PE=8.
 */
#include "exec/core_binding.h"

namespace pairscreen {

std::string CoreBindingWarning(int threads, int cores, int rank) {
  if (cores >= threads) return "";
  const std::string t = std::to_string(threads);
  return "pairscreen-mpi: warning: rank " + std::to_string(rank) + " runs " + t + " threads on " +
         std::to_string(cores) + (cores == 1 ? " core" : " cores") + " (the launcher bound it there), so they share " +
         (cores == 1 ? "it" : "them") + "; start the ranks with mpirun --bind-to none, or "
         "--map-by slot:PE=" + t + " to give each rank " + t + " cores";
}

}  // namespace pairscreen
