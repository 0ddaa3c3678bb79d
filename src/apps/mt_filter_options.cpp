/*
 * Registers the sample and SNP filters on the command line and, once it is parsed, tests whether
 * the given ones fit together and fit the input. AddFilterOptions binds each option to a field of
 * the caller's InputFilters, which must therefore live until parsing is over. FilterOptionsProblem
 * then reads those fields and returns the first problem as text, leaving it to the caller to
 * refuse the command line.
 */
#include "apps/mt_filter_options.h"

#include "apps/option_checks.h"
#include "formats/plink/filter_lists.h"

namespace pairscreen {
namespace {

// Each name here must also be registered by AddFilterOptions, because CLI11's get_option throws
// for a name it doesn't know.
const char* const kFilterOptions[] = {"--keep", "--remove", "--extract", "--exclude", "--chr", "--from-bp",
                                      "--to-bp", "--mind", "--geno", "--maf", "--max-maf", "--hwe"};

// most is the upper end of the accepted range, both ends included: 0.5 for minor allele
// frequencies, which can't exceed one half, and 1.0 for the rest.
CLI::Option* AddFraction(CLI::App& app, const char* name, std::optional<double>& value, double most,
                         const std::string& help) {
  return app.add_option(name, value, help)->check(kFinite)->check(CLI::Range(0.0, most));
}

// The first filter option given, for the line that refuses it.
std::string FirstGiven(const CLI::App& app) {
  // The table's order decides, not the command line's: "--maf 0.1 --keep F" names --keep.
  for (const char* name : kFilterOptions) {
    if (app.get_option(name)->count() > 0) return name;
  }
  return "";
}

}  // namespace

void AddFilterOptions(CLI::App& app, InputFilters& filters) {
  app.add_option("--keep", filters.keep, "screen only the samples FILE lists (lines of FID IID, or IID alone)")->check(kNotEmpty);
  app.add_option("--remove", filters.remove, "screen all but the samples FILE lists")->check(kNotEmpty);
  app.add_option("--extract", filters.extract, "screen only the SNPs whose IDs FILE lists (first column)")->check(kNotEmpty);
  app.add_option("--exclude", filters.exclude, "screen all but the SNPs whose IDs FILE lists")->check(kNotEmpty);
  app.add_option("--chr", filters.chromosomes, "screen only the SNPs on these chromosomes, e.g. 1-22,X")->check(kNotEmpty);
  app.add_option("--from-bp", filters.fromBp, "with one --chr: only its SNPs at position N or after")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--to-bp", filters.toBp, "with one --chr: only its SNPs at position M or before")
      ->check(CLI::NonNegativeNumber);
  AddFraction(app, "--mind", filters.mind, 1.0, "remove the samples missing more than a fraction X of calls");
  AddFraction(app, "--geno", filters.geno, 1.0, "remove the SNPs missing more than a fraction X of calls");
  AddFraction(app, "--maf", filters.maf, 0.5, "remove the SNPs of minor allele frequency below X");
  AddFraction(app, "--max-maf", filters.maxMaf, 0.5, "remove the SNPs of minor allele frequency above Y");
  AddFraction(app, "--hwe", filters.hwe, 1.0,
              "remove the SNPs whose exact Hardy-Weinberg test in controls has a p-value below P");
}

std::string FilterOptionsProblem(const InputFilters& filters, const CLI::App& app, bool namedInput) {
  if (!filters.any()) return "";
  if (!namedInput) {
    return FirstGiven(app) + " needs --bfile or --vcf (the text format names no sample and no SNP)";
  }
  if (!filters.chromosomes.empty()) {
    try {
      // Built even when no position bound is given, because the constructor is what finds a
      // malformed list.
      const ChromosomeList list(filters.chromosomes);
      if ((filters.fromBp || filters.toBp) && !list.single()) {
        return "--from-bp and --to-bp need one chromosome in --chr, not '" + filters.chromosomes + "'";
      }
    } catch (const BadChromosomeList& bad) {
      return bad.message;
    }
  } else if (filters.fromBp || filters.toBp) {
    return "--from-bp and --to-bp need one chromosome in --chr (such as --chr 5)";
  }
  // Equal bounds pass: both ends are inclusive, so 500 to 500 still selects one position.
  if (filters.fromBp && filters.toBp && *filters.fromBp > *filters.toBp) {
    return "--from-bp " + std::to_string(*filters.fromBp) + " is after --to-bp " + std::to_string(*filters.toBp);
  }
  // Equal limits are accepted too, since a frequency exactly at both is neither below nor above.
  if (filters.maf && filters.maxMaf && *filters.maf > *filters.maxMaf) return "--maf is above --max-maf: no SNP could pass";
  return "";
}

}  // namespace pairscreen
