#include "report/result_files.h"

#include <cstdio>

#include "core/output_file.h"

namespace pairscreen {

void WriteMarginalFile(const std::vector<double>& marginal) {
  OutputFile file(kMarginalFileName);
  for (const double value : marginal) {
    file.PrintFixed(value);
    file.PrintRaw("\n", 1);
  }
  file.Close();
}

void WriteAssociationRecords(const AssociationList& list, const double* marginal) {
  OutputFile file(kRecordsFileName);
  char line[2048];
  for (std::int32_t r = 0; r < list.count(); ++r) {
    const std::int32_t a = list.snpA(r);
    const std::int32_t b = list.snpB(r);
    const double* statistics = list.statistics(r);
    const double fields[5] = {marginal[a], marginal[b], statistics[0], statistics[1], statistics[2]};
    int length = std::snprintf(line, sizeof line, "%7d\t%7d\t%7d", r, a, b);
    for (const double field : fields) {
      line[length++] = '\t';
      length += FormatFixed(field, line + length, sizeof line - static_cast<std::size_t>(length));
    }
    line[length++] = '\n';
    file.PrintRaw(line, static_cast<std::size_t>(length));
  }
  file.Close();
}

void WriteRunSummary(std::int32_t n, std::int32_t p, std::int32_t screeningSeconds) {
  OutputFile file(kSummaryFileName);
  file.Print("n= %d, p = %d, cputime = %d seconds.", n, p, screeningSeconds);
  file.Close();
}

}  // namespace pairscreen
