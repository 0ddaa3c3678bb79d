/*
 * Carries the pair options from the command line to the screen: registration binds them to an
 * object that CLI11 fills while parsing, a second check judges combinations that no single
 * option's check can see, and the conversion yields the scope in bases. The bound object must
 * outlive the parse.
 */
#include "apps/pair_scope_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>

namespace pairscreen {
namespace {

// A gap of kilobases: a finite number, 0 or more, of at most a million kilobases.
const CLI::Validator kGapKilobases(
    [](std::string& value) {
      char* end = nullptr;
      const double number = std::strtod(value.c_str(), &end);
      // The end pointer catches trailing text such as "5kb". NaN passes both range comparisons, so
      // isfinite has to refuse it.
      if (value.empty() || *end != '\0' || !std::isfinite(number) || number < 0 || number > 1e6) {
        return "'" + value + "' is not a number of kilobases from 0 to 1000000";
      }
      return std::string();
    },
    "", "kilobases");

}  // namespace

void AddPairScopeOptions(CLI::App& app, PairScopeOptions& options) {
  app.add_option("--gap", options.gapKb,
                 "test no pair of SNPs on one chromosome less than KB kilobases apart (needs --bfile or --vcf)")
      ->check(kGapKilobases);
  app.add_option("--set-a", options.setA,
                 "test the pairs within the SNPs whose IDs FILE lists (one a line, first column)")
      ->check(CLI::Validator([](std::string& v) { return v.empty() ? std::string("needs a value") : ""; }, ""));
  app.add_option("--set-b", options.setB,
                 "with --set-a: test the pairs of one SNP of set A and one of FILE's; all: of every SNP")
      ->check(CLI::Validator([](std::string& v) { return v.empty() ? std::string("needs a value") : ""; }, ""));
}

std::string PairScopeProblem(const PairScopeOptions& options, bool namedSnps) {
  if (!options.setB.empty() && options.setA.empty()) {
    return "--set-b needs --set-a (the pairs are of one SNP of each set)";
  }
  if (options.given() && !namedSnps) {
    return "--gap, --set-a and --set-b need --bfile or --vcf (the text format has no SNP IDs or positions)";
  }
  return "";
}

PairScope PairScopeOf(const PairScopeOptions& options) {
  PairScope scope;
  // Without --gap the scope keeps its own default; --gap 0 sets 0. Rounding matters because 1.005
  // * 1000.0 falls just below 1005 in binary, and truncation would lose a base.
  if (options.gapKb) scope.gapBp = std::llround(*options.gapKb * 1000.0);
  scope.setA = options.setA;
  scope.setB = options.setB;
  return scope;
}

}  // namespace pairscreen
