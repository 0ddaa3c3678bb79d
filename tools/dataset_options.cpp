/*
 * Turns the command line into a checked Options and prints the help text. ParseOptions walks the
 * arguments once and passes each name and value to ApplyOption, which converts the text with the
 * Parse helpers and stores the result. Checks that compare options with each other, or with the
 * chosen format, wait for Validate after the last argument. A rejected command line surfaces as a
 * UsageError, which main prints before it exits with status 2. The format names in the messages
 * come from the table behind output_format.h, so they follow its rows.
 */
#include "dataset_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <system_error>

#include "output_format.h"

namespace pairscreen::tools {
namespace {

// std::from_chars skips no leading space and takes no sign for an unsigned type, so "-1" is an
// error here and does not wrap round to a huge count.
std::uint64_t ParseUnsigned(std::string_view option, std::string_view value) {
  std::uint64_t result = 0;
  const char* first = value.data();
  const char* last = first + value.size();
  auto [end, ec] = std::from_chars(first, last, result);
  // The end check refuses trailing text: "10k" parses as 10 but stops at the k. A number above the
  // 64-bit range comes back with ec set.
  if (value.empty() || ec != std::errc() || end != last) {
    throw UsageError(std::string(option) + " expects a non-negative integer, got '" + std::string(value) + "'");
  }
  return result;
}

// Reads fixed or exponent notation with '.' as the decimal point whatever the locale. The range of
// each option is checked by the callers, not here.
double ParseReal(std::string_view option, std::string_view value) {
  double result = 0.0;
  const char* first = value.data();
  const char* last = first + value.size();
  auto [end, ec] = std::from_chars(first, last, result);
  // from_chars also reads "inf" and "nan" as numbers; isfinite turns them away, so the range
  // checks later compare finite values only.
  if (value.empty() || ec != std::errc() || end != last || !std::isfinite(result)) {
    throw UsageError(std::string(option) + " expects a number, got '" + std::string(value) + "'");
  }
  return result;
}

// Maps two exact, case-sensitive words to two values of one type: a bool for --line-end, a char
// for --separator.
template <typename Choice>
Choice ParseChoice(std::string_view option, std::string_view value, std::string_view firstName, Choice firstChoice,
                   std::string_view secondName, Choice secondChoice) {
  if (value == firstName) return firstChoice;
  if (value == secondName) return secondChoice;
  throw UsageError(std::string(option) + " expects " + std::string(firstName) + " or " + std::string(secondName) +
                   ", got '" + std::string(value) + "'");
}

// The pointer returned refers to a row of the static format table, so Options can hold it and be
// copied without owning anything.
const OutputFormat* ParseFormat(std::string_view option, std::string_view value) {
  if (const OutputFormat* format = FindOutputFormat(value)) return format;
  throw UsageError(std::string(option) + " expects " + FormatNames([](const OutputFormat&) { return true; }) +
                   ", got '" + std::string(value) + "'");
}

// The prefix becomes the start of file names inside the output directory, so a '/' would name
// another directory.
std::string ParsePrefix(std::string_view value) {
  if (value.empty() || value.find('/') != std::string_view::npos) {
    throw UsageError("--prefix expects a file name without '/', got '" + std::string(value) + "'");
  }
  return std::string(value);
}

// Consulted only for the "--name value" spelling. A new option has to be added both here and in
// ApplyOption: left out here, it would work only as "--name=value".
bool IsKnownOption(std::string_view name) {
  static constexpr std::string_view known[] = {
      "--out",       "--samples", "--snps",           "--files",  "--case-fraction", "--seed",
      "--maf-min",   "--maf-max", "--line-end",       "--separator", "--planted",     "--planted-effect",
      "--format",    "--prefix",  "--missing",        "--strata-shift"};
  return std::find(std::begin(known), std::end(known), name) != std::end(known);
}

// Stores one option. A repeated option overwrites the earlier value, so the last one wins. Only
// checks that need nothing but this value belong here, since later arguments may still change the
// others.
void ApplyOption(Options& options, std::string_view name, std::string_view value) {
  if (name == "--out") {
    if (value.empty()) throw UsageError("--out expects a directory name");
    options.outDir = std::string(value);
  } else if (name == "--samples") {
    options.samples = ParseUnsigned(name, value);
  } else if (name == "--snps") {
    options.snps = ParseUnsigned(name, value);
  } else if (name == "--files") {
    options.files = ParseUnsigned(name, value);
  } else if (name == "--case-fraction") {
    options.caseFraction = ParseReal(name, value);
  } else if (name == "--seed") {
    options.seed = ParseUnsigned(name, value);
  } else if (name == "--maf-min") {
    options.mafMin = ParseReal(name, value);
  } else if (name == "--maf-max") {
    options.mafMax = ParseReal(name, value);
  } else if (name == "--line-end") {
    options.crlf = ParseChoice(name, value, "lf", false, "crlf", true);
  } else if (name == "--separator") {
    options.separator = ParseChoice(name, value, "space", ' ', "tab", '\t');
  } else if (name == "--planted") {
    options.planted = ParseUnsigned(name, value);
  } else if (name == "--planted-effect") {
    options.plantedEffect = ParseReal(name, value);
  } else if (name == "--format") {
    options.format = ParseFormat(name, value);
  } else if (name == "--prefix") {
    options.prefix = ParsePrefix(value);
    // Remembered apart from the value because "--prefix data" equals the default, yet must still
    // be refused for a format that takes no prefix.
    options.prefixGiven = true;
  } else if (name == "--strata-shift") {
    options.strataShift = ParseReal(name, value);
    // Checked here and not in Validate because the default of -1 means "not given": afterwards an
    // explicit -1 would look the same. A shift of 0 passes and still counts as given, so it does
    // turn on the two strata.
    if (!(options.strataShift >= 0.0 && options.strataShift <= 0.45)) {
      throw UsageError("--strata-shift must be between 0 and 0.45");
    }
  } else if (name == "--missing") {
    options.missingRate = ParseReal(name, value);
    // Lets ValidateFormatOptions refuse even "--missing 0" with a format that cannot write missing
    // calls.
    options.missingGiven = true;
  } else {
    // Reached from the "--name=value" spelling; the other spelling has its name checked before it
    // gets here.
    throw UsageError("unknown option '" + std::string(name) + "'");
  }
}

// The defaults, an empty string and zeros, stand for "not given", so one test covers both a
// missing option and an explicit zero.
void ValidateSizes(const Options& o) {
  if (o.outDir.empty()) throw UsageError("--out is required");
  if (o.samples == 0) throw UsageError("--samples is required and must be at least 1");
  if (o.snps == 0) throw UsageError("--snps is required and must be at least 1");
  // More files than SNPs would leave some file without a column. The test follows the one on
  // --snps, so the range in the message is never empty.
  if (o.files < 1 || o.files > o.snps) {
    throw UsageError("--files must be between 1 and the number of SNPs (" + std::to_string(o.snps) + "), got " +
                     std::to_string(o.files));
  }
}

// Each condition is the negation of the accepted range. The three frequency tests together give 0
// < A <= B <= 0.5.
void ValidateModel(const Options& o) {
  if (!(o.caseFraction > 0.0 && o.caseFraction < 1.0)) {
    throw UsageError("--case-fraction must be strictly between 0 and 1");
  }
  if (!(o.mafMin > 0.0)) throw UsageError("--maf-min must be greater than 0");
  if (!(o.mafMax <= 0.5)) throw UsageError("--maf-max must be at most 0.5");
  if (!(o.mafMin <= o.mafMax)) throw UsageError("--maf-min must not exceed --maf-max");
  // Halving the SNP count avoids computing 2K, which could wrap for a huge K. With 5 SNPs the
  // limit is 2: two pairs need four strata, and K = 3 is refused.
  if (o.planted > o.snps / 2) {
    throw UsageError("--planted K needs 2K <= number of SNPs (" + std::to_string(o.snps) + "), got K = " +
                     std::to_string(o.planted));
  }
  if (!(o.plantedEffect >= 0.0 && o.plantedEffect <= 1.0)) {
    throw UsageError("--planted-effect must be between 0 and 1");
  }
  if (!(o.missingRate >= 0.0 && o.missingRate < 1.0)) {
    throw UsageError("--missing must be at least 0 and below 1");
  }
}

// The options that only some formats take.
void ValidateFormatOptions(const Options& o) {
  // Never null here: ParseOptions sets a default before it reads any argument, and ParseFormat
  // throws when a name is not found.
  const OutputFormat& format = *o.format;
  if (!format.writesMissingCalls && o.missingGiven) {
    throw UsageError("--missing needs --format " + FormatNames([](const OutputFormat& f) { return f.writesMissingCalls; }));
  }
  if (!format.namedByPrefix && o.strataGiven()) {
    throw UsageError("--strata-shift needs --format " + FormatNames([](const OutputFormat& f) { return f.namedByPrefix; }) +
                     " (its strata.txt names samples by FID and IID)");
  }
  if (!format.namedByPrefix && o.prefixGiven) {
    throw UsageError("--prefix needs --format " + FormatNames([](const OutputFormat& f) { return f.namedByPrefix; }));
  }
  // Tests the value, not whether the option was given, so an explicit "--files 1" is accepted with
  // every format.
  if (!format.splitsColumns && o.files != 1) {
    throw UsageError("--files applies to --format " +
                     FormatNames([](const OutputFormat& f) { return f.splitsColumns; }) + " only");
  }
}

// Checked after parsing so that option order does not matter (e.g. --files before
// --snps).
void Validate(const Options& o) {
  // Sizes go first: with --snps left out, the check of --planted would otherwise complain about 2K
  // <= 0 and hide the real cause.
  ValidateSizes(o);
  ValidateModel(o);
  ValidateFormatOptions(o);
}

}  // namespace

// Accepts both "--name value" and "--name=value". The Options returned have passed Validate unless
// help is set, so a caller must look at help before using the rest.
Options ParseOptions(int argc, char** argv) {
  Options options;
  // The default is whatever row comes first in the table. It is set before the loop so that
  // --format can replace it.
  options.format = &OutputFormats().front();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Returns without Validate, so --help works without the required options. Arguments before it
    // have already been applied, and a mistake in one of them is reported instead; those after it
    // are not read.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (!arg.starts_with("--")) throw UsageError("unexpected argument '" + std::string(arg) + "'");
    // Splits at the first '=', so the value may contain more of them: "--out=a=b" names the
    // directory "a=b". "--out=" passes an empty value, which ApplyOption refuses.
    const auto equals = arg.find('=');
    if (equals != std::string_view::npos) {
      ApplyOption(options, arg.substr(0, equals), arg.substr(equals + 1));
      continue;
    }
    // Comes before the test for a value, so a misspelt last argument is reported as unknown and
    // not as lacking a value.
    if (!IsKnownOption(arg)) throw UsageError("unknown option '" + std::string(arg) + "'");
    if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
    // Takes the next argument as the value whatever it looks like, so "--maf-min -1" gets as far
    // as the range check. The increment keeps the loop from reading it again as an option.
    ApplyOption(options, arg, argv[++i]);
  }
  Validate(options);
  return options;
}

// The defaults, limits and format names in the text are written out by hand. A change to Options,
// to the checks above or to the format table has to be repeated here.
void PrintUsage(const char* program) {
  std::printf("Usage: %s --out DIR --samples N --snps P [options]\n\n", program);
  static const char text[] =
    "Writes a synthetic case-control genotype data set into DIR (created if\n"
    "missing): filenamelist.txt, data1.txt .. dataF.txt and planted.txt.\n"
    "Each data line is the phenotype (0 control, 1 case) followed by one\n"
    "genotype (0, 1, 2 = minor allele count) per SNP column of that file.\n"
    "With --format bed it writes the PLINK 1 binary fileset PREFIX.bed,\n"
    "PREFIX.bim, PREFIX.fam (SNP-major) and planted.txt instead: the same\n"
    "genotypes, counted as copies of the .bim's second allele (A2 = G,\n"
    "A1 = A), and the same phenotypes coded 1 control, 2 case.\n"
    "\n"
    "Options:\n"
    "  --out DIR              output directory (required)\n"
    "  --samples N            number of samples, N >= 1 (required)\n"
    "  --snps P               number of SNPs, P >= 1 (required)\n"
    "  --files F              number of data files, 1 <= F <= P (default 1);\n"
    "                         columns are split as evenly as possible, the\n"
    "                         first files taking the extra column\n"
    "  --case-fraction X      base case probability, 0 < X < 1 (default 0.5)\n"
    "  --seed S               64-bit seed (default 1)\n"
    "  --maf-min A            smallest minor allele frequency (default 0.05)\n"
    "  --maf-max B            largest minor allele frequency (default 0.5);\n"
    "                         0 < A <= B <= 0.5\n"
    "  --line-end lf|crlf     line terminator (default lf)\n"
    "  --separator space|tab  token separator (default space)\n"
    "  --planted K            number of planted interacting pairs, 2K <= P\n"
    "                         (default 0)\n"
    "  --planted-effect E     effect size of each planted pair, 0 <= E <= 1\n"
    "                         (default 0.35)\n"
    "  --format text|bed|vcf|bcf  what to write (default text); vcf and bcf\n"
    "                         write PREFIX.vcf.gz or PREFIX.bcf (bgzipped,\n"
    "                         indexed) of the bed fileset's genotypes, REF A1,\n"
    "                         ALT A2, and PREFIX.pheno (FID IID PHENO)\n"
    "  --prefix NAME          file name prefix of the bed fileset in DIR\n"
    "                         (default data; --format bed, vcf or bcf only)\n"
    "  --missing R            probability of each call being missing,\n"
    "                         0 <= R < 1 (--format bed, vcf or bcf only;\n"
    "                         default 0)\n"
    "  --strata-shift D       two strata (strata.txt: FID IID STRATUM): the\n"
    "                         even-numbered samples A, the odd-numbered B; in\n"
    "                         B the case fraction is X + 0.3 (at most 0.95)\n"
    "                         and every unplanted SNP's allele frequency is D\n"
    "                         higher (at most 0.5); 0 <= D <= 0.45 (--format\n"
    "                         bed, vcf or bcf only)\n"
    "  --help                 print this text and exit\n"
    "\n"
    "Model:\n"
    "  Each SNP j gets an allele frequency uniform in [A, B]; genotypes are\n"
    "  drawn under Hardy-Weinberg equilibrium, independently per sample.\n"
    "  Planted pair k is made of one SNP drawn from index stratum k and one\n"
    "  from stratum k+K of 2K equal strata; planted SNPs have allele\n"
    "  frequency 0.5 regardless of A and B. With s(a,b) = +1 when a and b are\n"
    "  both heterozygous or both homozygous, -1 otherwise, a sample is a case\n"
    "  with probability\n"
    "      clamp(X + E * sum_k s(gA_k, gB_k), 0, 1).\n"
    "  Given either SNP of a pair alone, s is +1 or -1 with probability 1/2,\n"
    "  so each planted SNP has no marginal effect in expectation while the\n"
    "  pair's joint genotype is strongly associated. With several pairs the\n"
    "  clamp shares the probability range, weakening each pair somewhat.\n"
    "  planted.txt lists each pair as \"snpA snpB\" (0-based, snpA < snpB),\n"
    "  SNP index counting columns over all files in list order.\n"
    "  Missing calls are drawn independently of the genotypes, so the calls\n"
    "  that remain are the ones written without --missing.\n"
    "  Output bytes depend only on the options; genotypes do not depend on\n"
    "  --files, --samples or the format options.\n";
  // fputs prints the text as it stands, so a percent sign added to it would need no escaping.
  std::fputs(text, stdout);
}

}  // namespace pairscreen::tools
