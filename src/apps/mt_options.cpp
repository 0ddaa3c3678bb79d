/*
 * Turns the command line into an MtOptions, or into an exit with its status and text.
 * ParseMtOptions calls ReadOptions, which registers every option with CLI11, refuses unknown ones
 * before CLI11 parses, and converts the values that were first held in local strings.
 * CheckCombination then tests what the options demand of one another, so it needs the final
 * values. Refusals travel as BadCommandLine exceptions and end as status 2, while help and version
 * requests end as status 0. VcfInputOf later turns the checked options into the description of a
 * VCF input.
 */
#include "apps/mt_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "apps/mt_filter_options.h"
#include "apps/option_checks.h"
#include "apps/option_suggestion.h"
#include "screen/fast/kernels/pair_kernels.h"

namespace pairscreen {
namespace {

std::string KernelNames() {
  std::string names;
  for (const auto& kernel : AvailablePairCountKernels()) {
    if (!names.empty()) names += ", ";
    names += kernel.name;
  }
  return names;
}

// A refused command line: ParseMtOptions turns it into the program's exit.
struct BadCommandLine {
  // Holds the bare reason; ParseMtOptions adds the program name in front and the pointer to --help
  // behind.
  std::string message;
};

// Compares whole names, case included, against the same list that KernelNames prints, so a refusal
// can't list the name it refuses.
bool KernelAvailable(const std::string& name) {
  for (const auto& kernel : AvailablePairCountKernels()) {
    if (kernel.name == name) return true;
  }
  return false;
}

// The marginal gate: a finite number, or none.
const CLI::Validator kFiniteOrNone(
    [](std::string& value) { return value == "none" ? std::string() : kFinite(value); }, "", "number or none");

// A p-value threshold of 0 (or one that underflows to 0) would record nothing.
const CLI::Validator kPositive(
    [](std::string& value) {
      // For example, 1e-400 becomes 0 as a double and is refused, though it is above 0 as written.
      const double number = std::strtod(value.c_str(), nullptr);
      return number > 0.0 ? std::string() : "'" + value + "' is not above 0 (or is too small for a double)";
    },
    "", "positive");

// The files are PREFIX.pairs.tsv and so on: a prefix that names a directory would write
// hidden files in it (DIR/.pairs.tsv).
void CheckOutPrefix(const std::string& prefix) {
  std::error_code error;
  // The caller must not pass an empty prefix, because back() needs a character. With the error
  // code argument, a path that doesn't exist or can't be examined counts as no directory instead
  // of throwing.
  if (prefix.back() == '/' || std::filesystem::is_directory(prefix, error)) {
    std::string hint = prefix;
    if (hint.back() != '/') hint += '/';
    throw BadCommandLine{"--out '" + prefix + "' names a directory; give a prefix of file names within it, such as '" +
                         hint + "run' (for " + hint + "run.pairs.tsv, ...)"};
  }
}

// A whole decimal number of int's range, digits only, the whole of text.
bool ParseCount(std::string_view text, int& value) {
  // from_chars would accept a leading minus sign, so the first character is tested beforehand.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "99999999999" sets the error because it exceeds int, while "3x"
  // converts to 3 but stops before the end of the text.
  return error == std::errc() && end == text.data() + text.size();
}

// "K/N" with 1 <= K <= N; a number out of range is refused, not wrapped.
void ParseShard(const std::string& text, MtOptions& options) {
  const std::size_t slash = text.find('/');
  const std::string_view whole = text;
  // The missing slash must be tested first, since the substr calls rely on its position. "2/4"
  // gives shard 2 of 4; "2/4/8" fails because the second part, "4/8", isn't all digits; "0/4" and
  // "5/4" fail the range. N may be at most 1000000.
  if (slash == std::string::npos || !ParseCount(whole.substr(0, slash), options.shard) ||
      !ParseCount(whole.substr(slash + 1), options.shards) || options.shard < 1 ||
      options.shard > options.shards || options.shards > 1000000) {
    throw BadCommandLine{"--shard '" + text + "' is not K/N with 1 <= K <= N"};
  }
  if (options.out.empty()) throw BadCommandLine{"--shard needs --out (the shard file is PREFIX.shard-K-of-N)"};
}

// "AGE, PC1" names " PC1" as its second covariate; the space is no part of the name.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A name of blanks alone becomes empty, which CheckCombination later refuses. Past this test
  // some other character exists, so the search from the end finds one too.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An argument that looks like an option but is none of the program's: refused in one line
// with the value it was given, and the option meant when one is near ("--tpo 5").
void RefuseUnknownOptions(const CLI::App& app, int argc, char** argv) {
  std::vector<std::string> known, takingValues;
  for (const CLI::Option* option : app.get_options()) {
    // Flags expect no item, so the scan below doesn't take the argument after a flag for its
    // value.
    const bool takesValue = option->get_items_expected_min() > 0;
    for (const std::string& name : option->get_lnames()) {
      known.push_back("--" + name);
      if (takesValue) takingValues.push_back(known.back());
    }
    for (const std::string& name : option->get_snames()) known.push_back("-" + name);
  }
  // "-1" and "-0.5" are values; "--top" and "-t" are options.
  const auto looksLikeOption = [](const std::string& argument) {
    return argument.rfind("--", 0) == 0 ||
           (argument.size() > 1 && argument[0] == '-' && std::isalpha(static_cast<unsigned char>(argument[1])));
  };
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "--" is passed over but doesn't end the scan: arguments after it are still checked.
    if (!looksLikeOption(argument) || argument == "--") continue;
    // Cuts "--top=5" to "--top"; without an equals sign the whole argument is the name.
    const std::string name = argument.substr(0, argument.find('='));
    if (std::find(known.begin(), known.end(), name) != known.end()) {
      // An option's value may itself start with "-" ("--partial-threshold -1"): skip it.
      const bool takesValue = std::find(takingValues.begin(), takingValues.end(), name) != takingValues.end();
      // Only the two-argument form needs the skip, since "--name=value" carries its value within.
      // A next argument that doesn't start with "-" needs none, as it can't look like an option.
      if (takesValue && name == argument && i + 1 < argc && argv[i + 1][0] == '-') ++i;
      continue;
    }
    std::string given = argument;
    // "--tpo 5" is reported with its 5, but in "--tpo --quiet" the second argument is an option of
    // its own and is left out.
    if (name == argument && i + 1 < argc && !looksLikeOption(argv[i + 1])) given += std::string(" ") + argv[i + 1];
    const std::string nearest = NearestOption(name, known);
    throw BadCommandLine{"unknown option " + given + (nearest.empty() ? "" : "; did you mean " + nearest + "?")};
  }
}

// "--bfile data.bed": the fileset is named by its prefix.
void RefuseFilesetMember(const std::string& bfile) {
  // "data.bed" is refused with the advice "--bfile data", unless data.bed.bed can be opened, which
  // shows that the prefix itself ends in .bed. A name that is nothing but the extension is passed
  // on, as no prefix would remain to suggest.
  for (const char* extension : {".bed", ".bim", ".fam"}) {
    const std::string ext(extension);
    if (bfile.size() <= ext.size() || bfile.compare(bfile.size() - ext.size(), ext.size(), ext) != 0) continue;
    std::FILE* member = std::fopen((bfile + ".bed").c_str(), "rb");
    if (member != nullptr) {  // a fileset whose prefix really ends so
      std::fclose(member);
      return;
    }
    throw BadCommandLine{"--bfile takes the fileset's prefix, without " + ext + ": --bfile " +
                         bfile.substr(0, bfile.size() - ext.size())};
  }
}

std::string Joined(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return line;
}

// --strata: an input with sample IDs, and the p-value rule (statistic thresholds assume
// the unstratified degrees of freedom).
void CheckStrataCombination(const MtOptions& options, const CLI::App& app) {
  // Expects --strata to be given; CheckCombination calls it only then.
  if (options.bfile.empty() && options.vcf.empty()) {
    throw BadCommandLine{"--strata needs --bfile or --vcf (the text format has no sample IDs to match strata by)"};
  }
  for (const char* name : {"--partial-threshold", "--full-threshold"}) {
    // count() tells whether the option was typed, so even a threshold equal to the default is
    // refused.
    if (app.get_option(name)->count() > 0) {
      throw BadCommandLine{std::string(name) +
                           " is refused with --strata: statistics summed over strata have more degrees of freedom; "
                           "give --p-threshold (default: 0.05 / pairs tested)"};
    }
  }
}

// The checks of the whole command line after CLI11 has read it; throws BadCommandLine.
void CheckCombination(const MtOptions& options, const CLI::App& app);

// The steps depend on their order: register, take the help text, refuse unknown options, parse,
// convert the local strings, check combinations. CLI11 writes into the fields of options and into
// the locals by reference, so they must all live until parse returns.
MtOptions ReadOptions(int argc, char** argv, const std::string& program, std::string& help) {
  MtOptions options;
  options.commandLine = Joined(argc, argv);
  CLI::App app("Screens the data set listed in filenamelist.txt (working directory) for SNP pairs\n"
               "associated with the phenotype, exactly as pairscreen does, on several threads.\n"
               "Writes MarginalAssociation.txt, AssociationRecords.txt and cputime.txt, and with\n"
               "--out the named tables PREFIX.pairs.tsv, PREFIX.snps.tsv and PREFIX.log.\n"
               "Exit status: 0 after a complete run, 1 on any failure, 2 on a bad command line.",
               program);
  app.set_version_flag("--version", program + " " + PAIRSCREEN_VERSION);
  app.add_option("--threads", options.threads, "threads to use (default: every processor this process may run on)")
      ->check(kNotEmpty)
      ->check(CLI::Range(1, 4096));
  // Only an empty value is refused here; whether the CPU runs the named kernel is tested in
  // CheckCombination.
  app.add_option("--kernel", options.kernel, "counting kernel instead of the best this CPU runs: " + KernelNames())
      ->check(kNotEmpty);
  app.add_option("--bfile", options.bfile, "read the PLINK fileset PREFIX.bed, PREFIX.bim, PREFIX.fam (needs --out)")
      ->check(kNotEmpty);
  auto* bfile = app.get_option("--bfile");
  app.add_option("--vcf", options.vcf, "read the VCF (.vcf, .vcf.gz) or BCF file FILE (needs --pheno and --out)")
      ->check(kNotEmpty)
      ->excludes(bfile);
  auto* dosage = app.add_option("--dosage", options.dosage, "hard calls from the VCF's DS or GP field instead of GT")
                     ->check(CLI::IsMember({"DS", "GP"}));
  app.add_option("--hard-call-threshold", options.hardCallThreshold,
                 "--dosage: a call within T of 0, 1, 2 (DS), or of probability at least 1 - T (GP); default 0.1")
      ->check(kNotEmpty)
      ->check(kFinite)
      ->check(CLI::Range(0.0, 0.5))
      ->needs(dosage);
  // That it is exactly one character is tested later, in CheckCombination.
  app.add_option("--id-delim", options.idDelim, "split each VCF sample name at its first C into FID and IID")
      ->check(kNotEmpty);
  auto* pheno = app.add_option("--pheno", options.pheno, "take the phenotype from this table (FID IID NAME ...)")
                    ->check(kNotEmpty);
  auto* phenoName = app.add_option("--pheno-name", options.phenoName, "the phenotype column of --pheno")->check(kNotEmpty);
  // The need is declared in both directions, so either option without the other is refused.
  pheno->needs(phenoName);
  phenoName->needs(pheno);
  app.add_option("--out", options.out, "write PREFIX.pairs.tsv, PREFIX.snps.tsv and PREFIX.log")->check(kNotEmpty);
  auto* partial = app.add_option("--partial-threshold", options.partialThreshold,
                                 "record a pair whose partial statistic is above X (default 40)")
                      ->check(kNotEmpty)
                      ->check(kFinite);
  auto* full = app.add_option("--full-threshold", options.fullThreshold,
                              "record a pair whose full statistic is above X (default 60)")
                   ->check(kNotEmpty)
                   ->check(kFinite);
  // Read as text because "none" is no number; it is converted after the parse, and an empty string
  // then means that the option wasn't given.
  std::string gate;
  app.add_option("--marginal-gate", gate,
                 "screen the pairs of SNPs whose marginal statistics are below X (default 30); none: every pair")
      ->check(kNotEmpty)
      ->check(kFiniteOrNone);
  auto* pValue = app.add_option("--p-threshold", options.pThreshold,
                                "record a pair when one of its p-values is at most P, instead of the thresholds")
                     ->check(kNotEmpty)
                     ->check(kFinite)
                     ->check(kPositive)
                     ->check(CLI::Range(0.0, 1.0));
  // The p-value rule replaces the two thresholds, so it can't be combined with either of them.
  pValue->excludes(partial)->excludes(full);
  app.add_option("--top", options.top,
                 "also write the N pairs with the smallest full-test p-value to PREFIX.top.tsv "
                 "(needs about 210 bytes of memory per N)")
      ->check(kNotEmpty)
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{100000000}));
  auto* interaction = app.add_flag("--interaction", options.interaction,
                                   "test every pair for interaction (4-df test of no three-way interaction) and "
                                   "record the pairs whose P_INTERACTION is at most --interaction-p (needs --out)");
  app.add_option("--interaction-p", options.interactionP,
                 "the interaction test's level (default 0.05 / pairs tested)")
      ->check(kNotEmpty)
      ->check(kFinite)
      ->check(kPositive)
      ->check(CLI::Range(0.0, 1.0))
      ->needs(interaction);
  app.add_option("--top-interaction", options.topInteraction,
                 "also write the N pairs with the smallest P_INTERACTION to PREFIX.top-interaction.tsv")
      ->check(kNotEmpty)
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{100000000}))
      ->needs(interaction);
  auto* strata = app.add_option("--strata", options.strata,
                                "screen conditional on the strata of this table (FID IID NAME ...; needs --bfile or --vcf): "
                                "every statistic summed over the strata, records by p-value")
                     ->check(kNotEmpty);
  auto* strataName =
      app.add_option("--strata-name", options.strataName, "the strata column of --strata")->check(kNotEmpty);
  strata->needs(strataName);
  strataName->needs(strata);
  auto* covar = app.add_option("--covar", options.covar,
                               "follow the hits up by logistic regression on the covariates of this table "
                               "(FID IID NAME ...; needs --bfile or --vcf)")
                    ->check(kNotEmpty);
  // CLI11 splits at the commas but keeps blanks, so "AGE, PC1" arrives as "AGE" and " PC1" and is
  // trimmed after the parse.
  app.add_option("--covar-name", options.covarNames, "the covariates to use, comma-separated (default: all)")
      ->delimiter(',')
      ->needs(covar);
  app.add_option("--follow-up-threshold", options.followUpThreshold,
                 "also follow up the pairs with an unadjusted p-value at most P")
      ->check(kNotEmpty)
      ->check(kFinite)
      ->check(kPositive)
      ->check(CLI::Range(0.0, 1.0))
      ->needs(covar);
  app.add_flag("--1", options.caseOneControlZero,
               "phenotypes in the .fam and --pheno are coded 1 case, 0 control (instead of 2 case, 1 control)");
  app.add_flag("--quiet", options.quiet, "print nothing but errors on the terminal (the log file is unchanged)");
  app.add_flag("--report", options.report, "write PREFIX.report.html: Manhattan and QQ plots, the interaction map");
  // Two locals keep three cases apart: asked for, refused, and not mentioned, where
  // options.progress keeps its initial value.
  bool progress = false, noProgress = false;
  auto* on = app.add_flag("--progress", progress, "draw a progress line on standard error");
  app.add_flag("--no-progress", noProgress, "draw no progress line")->excludes(on);
  std::string shard;
  app.add_option("--shard", shard, "screen share K of N of the pairs and write PREFIX.shard-K-of-N only (needs --out)")
      ->check(kNotEmpty);
  app.add_option("--checkpoint", options.checkpoint, "keep finished tiles in FILE; started again, skip them")
      ->check(kNotEmpty);
  app.add_option("--merge", options.merge, "merge PREFIX.shard-K-of-N, K = 1 .. N, into the files of one whole run")
      ->check(kNotEmpty);
  AddFilterOptions(app, options.filters);
  AddPairScopeOptions(app, options.scope);
  // Taken after the last option is added, so that it lists them all, and before anything below can
  // throw, because ParseMtOptions prints this text when the parse ends in a help request.
  help = app.help();
  // Must follow every registration, since it learns the valid names from app. As it also precedes
  // the parse, "--help --tpo" is refused for --tpo instead of printing the help.
  RefuseUnknownOptions(app, argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    throw;
  } catch (const CLI::CallForVersion&) {
    throw;
  } catch (const CLI::ParseError& error) {
    std::string message = error.what();
    // An exception without text still gives a reason: its name.
    if (message.empty()) message = error.get_name();
    throw BadCommandLine{message};
  }
  if (gate == "none") {
    // Every finite statistic is below infinity, so the strict comparison at the gate holds no such
    // pair back.
    options.marginalGate = std::numeric_limits<double>::infinity();
  } else if (!gate.empty()) {
    options.marginalGate = std::strtod(gate.c_str(), nullptr);
  }
  // The two flags exclude each other, so at most one of these assignments takes place.
  if (progress) options.progress = true;
  if (noProgress) options.progress = false;
  if (!options.out.empty()) CheckOutPrefix(options.out);
  // ParseShard looks at options.out, so it must run after the parse has filled it.
  if (!shard.empty()) ParseShard(shard, options);
  // Trimming comes before CheckCombination so that a blank entry, as in "AGE, ,PC1", is caught
  // there as an empty name.
  for (std::string& name : options.covarNames) name = Trimmed(name);
  CheckCombination(options, app);
  return options;
}

// Throws at the first problem, so the order of the tests decides which message a command line with
// several problems gets.
void CheckCombination(const MtOptions& options, const CLI::App& app) {
  if (!options.merge.empty()) {
    // Goes through every registered option, so one added later is refused beside --merge without a
    // change here.
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0 && option->get_name() != "--merge") throw BadCommandLine{"--merge takes no other option"};
    }
  }
  // Covers both inputs that carry sample IDs; the text format has none to match a table's rows
  // against.
  const bool namedSamples = !options.bfile.empty() || !options.vcf.empty();
  if (!options.pheno.empty() && !namedSamples) throw BadCommandLine{"--pheno needs --bfile or --vcf"};
  const std::string scopeProblem = PairScopeProblem(options.scope, namedSamples);
  if (!scopeProblem.empty()) throw BadCommandLine{scopeProblem};
  if (!options.covar.empty() && !namedSamples) {
    throw BadCommandLine{"--covar needs --bfile or --vcf (the text format has no sample IDs to match covariates by)"};
  }
  if (!options.strata.empty()) CheckStrataCombination(options, app);
  if (!options.vcf.empty() && options.pheno.empty()) {
    throw BadCommandLine{"--vcf needs --pheno (a VCF holds no phenotype)"};
  }
  if (!options.vcf.empty() && options.out.empty()) throw BadCommandLine{"--vcf needs --out"};
  if (!options.dosage.empty() && options.vcf.empty()) throw BadCommandLine{"--dosage needs --vcf"};
  // The size is in bytes, so a character that takes several bytes in UTF-8 is refused.
  if (!options.idDelim.empty() && (options.vcf.empty() || options.idDelim.size() != 1)) {
    throw BadCommandLine{"--id-delim takes one character and needs --vcf"};
  }
  if (options.report && options.out.empty()) throw BadCommandLine{"--report needs --out"};
  for (const std::string& name : options.covarNames) {
    if (name.empty()) throw BadCommandLine{"--covar-name has an empty name"};
  }
  if (options.caseOneControlZero && options.bfile.empty() && options.vcf.empty()) {
    throw BadCommandLine{"--1 needs --bfile or --vcf (the text format codes a control 0 and a case any other integer)"};
  }
  const std::string filterProblem = FilterOptionsProblem(options.filters, app, namedSamples);
  if (!filterProblem.empty()) throw BadCommandLine{filterProblem};
  // Runs before the test for --out, so "--bfile data.bed" alone is first told about the prefix. It
  // may try to open a file, unlike the plain value tests around it.
  if (!options.bfile.empty()) RefuseFilesetMember(options.bfile);
  if (!options.bfile.empty() && options.out.empty()) throw BadCommandLine{"--bfile needs --out"};
  if (options.tableMode() && options.out.empty()) {
    throw BadCommandLine{
        "--partial-threshold, --full-threshold, --marginal-gate, --p-threshold, --interaction and --strata need --out"};
  }
  if (options.top > 0 && options.out.empty()) throw BadCommandLine{"--top needs --out"};
  // An empty name means that no kernel was asked for, so there is nothing to look up.
  if (!options.kernel.empty() && !KernelAvailable(options.kernel)) {
    throw BadCommandLine{"kernel '" + options.kernel + "' is unknown or not supported by this CPU; this CPU runs: " +
                         KernelNames()};
  }
}

}  // namespace

// Expects options that passed CheckCombination. Settings that weren't given are left as VcfInput
// initialises them, so those defaults stay in one place.
VcfInput VcfInputOf(const MtOptions& options) {
  VcfInput input;
  input.path = options.vcf;
  input.pheno = {options.pheno, options.phenoName};
  // The parser admits only "DS", "GP" or no --dosage at all; in the last case calls keeps its
  // initial value.
  if (options.dosage == "DS") input.calls = CallField::kDosage;
  if (options.dosage == "GP") input.calls = CallField::kProbabilities;
  if (options.hardCallThreshold) input.hardCallThreshold = *options.hardCallThreshold;
  // Taking the first character loses nothing, because longer delimiters were refused.
  if (!options.idDelim.empty()) input.idDelimiter = options.idDelim[0];
  if (options.caseOneControlZero) input.coding = PhenotypeCoding::kCaseOneControlZero;
  return input;
}

// When exit is set, options still holds its initial values, because the exception left ReadOptions
// before the assignment; callers must look at exit first.
ParsedCommandLine ParseMtOptions(int argc, char** argv, const std::string& program) {
  ParsedCommandLine parsed;
  std::string help;
  try {
    parsed.options = ReadOptions(argc, argv, program, help);
  } catch (const CLI::CallForHelp&) {
    // ReadOptions filled help through the reference before it threw, so the text is complete here.
    parsed.exit = ProgramExit{0, help, false};
  } catch (const CLI::CallForVersion&) {
    parsed.exit = ProgramExit{0, program + " " + PAIRSCREEN_VERSION + "\n", false};
  } catch (const BadCommandLine& bad) {
    parsed.exit = ProgramExit{2, program + ": " + bad.message + " (see " + program + " --help)\n", true};
  }
  return parsed;
}

}  // namespace pairscreen
