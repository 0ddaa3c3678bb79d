#pragma once
// The command line of pairscreen-mt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/pair_scope_options.h"
#include "formats/plink/input_filters.h"
#include "formats/vcf/vcf_input.h"

namespace pairscreen {

struct MtOptions {
  int threads = 0;  // 0: every processor this process may use
  std::string kernel;
  std::string out;  // prefix of the named tables; empty: none
  std::string bfile;      // PLINK fileset prefix; empty: the text data set of filenamelist.txt
  std::string vcf;        // VCF or BCF file; samples matched with --pheno
  std::string dosage;     // --dosage DS|GP: hard calls from the dosage field; empty: GT
  std::optional<double> hardCallThreshold;
  std::string idDelim;    // --id-delim C: VCF sample names are FID C IID
  std::string pheno;      // phenotype table for the fileset
  std::string phenoName;  // its column
  std::optional<double> partialThreshold;
  std::optional<double> fullThreshold;
  std::optional<double> marginalGate;
  std::optional<double> pThreshold;
  std::int64_t top = 0;
  // The interaction test: on, its level (unset: 0.05 / pairs tested), its top list.
  bool interaction = false;
  std::optional<double> interactionP;
  std::int64_t topInteraction = 0;
  // --strata FILE --strata-name NAME: the screen conditional on the strata of that column.
  std::string strata;
  std::string strataName;
  std::string covar;                    // covariate table for the follow-up of the hits
  std::vector<std::string> covarNames;  // its columns to use; empty: all
  std::optional<double> followUpThreshold;
  bool report = false;
  std::optional<bool> progress;  // unset: when standard error is a terminal
  bool caseOneControlZero = false;  // --1: phenotypes coded 1 case, 0 control
  bool quiet = false;               // --quiet: nothing on the terminal but errors
  // --shard K/N: screen share K of N and write PREFIX.shard-K-of-N (0: the whole plan).
  int shard = 0;
  int shards = 0;
  std::string checkpoint;  // keep finished tiles here and skip them when started again
  std::string merge;       // merge PREFIX.shard-*-of-N into the files of one whole run
  InputFilters filters;   // --keep, --extract, --maf, ...: the samples and SNPs screened
  std::string commandLine;
  PairScopeOptions scope;  // --gap, --set-a, --set-b

  // Any rule option, even with its built-in value, or a fileset or VCF: the run writes the
  // tables only.
  bool tableMode() const {
    return partialThreshold || fullThreshold || marginalGate || pThreshold || interaction || filters.any() ||
           !strata.empty() || !bfile.empty() || !vcf.empty() || scope.given();
  }
};

// The VCF input the options name (--vcf, --pheno, --dosage, ...).
VcfInput VcfInputOf(const MtOptions& options);

// What the program prints and the status it ends with instead of running: the help or the
// version (status 0, standard output) or one line on a bad command line (status 2, the
// error stream).
struct ProgramExit {
  int status = 0;
  std::string text;
  bool toErrorStream = false;
};

struct ParsedCommandLine {
  MtOptions options;
  std::optional<ProgramExit> exit;  // set: the program does not run
};

// Parses the command line of `program` (its name in the help, the version and error
// lines); prints nothing and changes nothing.
ParsedCommandLine ParseMtOptions(int argc, char** argv, const std::string& program);

}  // namespace pairscreen
