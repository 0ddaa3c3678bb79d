#pragma once
// The one place each program's parts are wired: pairscreen's literal parts, and
// pairscreen-mt's fast parts on T threads (the parallel text reader, the PLINK reader
// for a fileset, or the VCF reader). Both programs, the fuzzers and the benchmark take
// their parts here.

#include <memory>
#include <optional>
#include <string>

#include "formats/dataset.h"
#include "formats/plink/input_filters.h"
#include "formats/plink/phenotype_file.h"
#include "formats/plink/strata_file.h"
#include "formats/vcf/vcf_input.h"
#include "run/counting_engines.h"

namespace pairscreen {

struct RunSetup;

struct ProgramParts {
  std::unique_ptr<DatasetReader> reader;
  std::unique_ptr<CountingEngine> counting;
  int threads = 1;

  // Puts the parts into the setup of a run.
  void WireInto(RunSetup& setup) const;
};

// The streaming text reader and literal counting, on one thread.
ProgramParts LiteralParts();
// The parallel text reader and fast counting, on `threads` threads.
ProgramParts FastParts(int threads);
// The PLINK reader of fileset PREFIX (its phenotype from `pheno` when given) and fast
// counting, on `threads` threads.
// `coding`: how the .fam and the phenotype table write case and control (--1).
// `filters`: the samples and SNPs kept of the fileset (none by default).
ProgramParts FastFilesetParts(int threads, const std::string& prefix, std::optional<PhenotypeColumn> pheno,
                              PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne, InputFilters filters = {},
                              std::optional<StrataColumn> strata = std::nullopt);
// The VCF or BCF reader of `input` and fast counting, on `threads` threads.
ProgramParts FastVcfParts(int threads, VcfInput input, InputFilters filters = {},
                          std::optional<StrataColumn> strata = std::nullopt);

}  // namespace pairscreen
