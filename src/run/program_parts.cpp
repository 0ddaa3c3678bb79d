/*
 * Builds the reader and counting engine a program runs with and hands them to a run's setup. A
 * factory returns a ProgramParts that owns both objects, and WireInto then lends them to the
 * setup.
 */
#include "run/program_parts.h"

#include "formats/plink/plink_reader.h"
#include "formats/text/text_readers.h"
#include "formats/vcf/vcf_reader.h"
#include "run/run_sequence.h"

namespace pairscreen {

// The setup gets plain pointers while this object keeps ownership, so it must outlive every use of
// them.
void ProgramParts::WireInto(RunSetup& setup) const {
  setup.reader = reader.get();
  setup.counting = counting.get();
  setup.threads = threads;
}

ProgramParts LiteralParts() {
  return {std::make_unique<StreamingTextReader>(), std::make_unique<LiteralCounting>(), 1};
}

// The thread count goes both to the reader and into the parts; the counting engine is built
// without it.
ProgramParts FastParts(int threads) {
  return {std::make_unique<ParallelTextReader>(threads), std::make_unique<FastCounting>(), threads};
}

ProgramParts FastFilesetParts(int threads, const std::string& prefix, std::optional<PhenotypeColumn> pheno,
                              PhenotypeCoding coding, InputFilters filters, std::optional<StrataColumn> strata) {
  return {std::make_unique<PlinkDatasetReader>(prefix, std::move(pheno), threads, coding, std::move(filters),
                                               std::move(strata)),
          std::make_unique<FastCounting>(), threads};
}

ProgramParts FastVcfParts(int threads, VcfInput input, InputFilters filters, std::optional<StrataColumn> strata) {
  return {std::make_unique<VcfDatasetReader>(std::move(input), threads, std::move(filters), std::move(strata)),
          std::make_unique<FastCounting>(), threads};
}

}  // namespace pairscreen
