/*
 * Writes the recorded pairs as tab-separated lines in list order, looking up both SNPs' marginals
 * by index, so marginal must reach every SNP index in the list.
 */
#include <cstdio>

#include "analysis/analysis.h"
#include "common/output_file.h"

namespace pairscreen {

void WriteAssociationRecords(const AssociationList& list, const double* marginal) {
  OutputFile file("AssociationRecords.txt");
  char line[2048];
  for (std::int32_t r = 0; r < list.count(); ++r) {
    const std::int32_t a = list.snpA(r);
    const std::int32_t b = list.snpB(r);
    const double* statistics = list.statistics(r);
    const double fields[5] = {marginal[a], marginal[b], statistics[0], statistics[1], statistics[2]};
    int length = std::snprintf(line, sizeof line, "%7d\t%7d\t%7d", r, a, b);
    for (const double field : fields) {
      // length marks the end of the text so far; each field is appended there and told only the
      // room that remains.
      line[length++] = '\t';
      length += FormatFixed(field, line + length, sizeof line - static_cast<std::size_t>(length));
    }
    line[length++] = '\n';
    file.PrintRaw(line, static_cast<std::size_t>(length));
  }
  file.Close();
}

}  // namespace pairscreen
