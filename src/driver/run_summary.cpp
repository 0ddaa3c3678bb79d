/*
 * Writes the sample count, SNP count and screening seconds as one sentence to a text file.
 */
#include "common/output_file.h"
#include "driver/run_sequence.h"

namespace pairscreen {

void WriteRunSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds) {
  OutputFile file("cputime.txt");
  file.Print("n= %d, p = %d, cputime = %d seconds.", n, p, screeningSeconds);
  file.Close();
}

}  // namespace pairscreen
