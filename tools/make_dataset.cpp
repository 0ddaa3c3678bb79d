// make-dataset: writes a synthetic case-control genotype data set in one of pairscreen's
// input formats, optionally with planted interacting SNP pairs. The options are read
// (dataset_options.*), the data set is drawn (dataset_model.*) and the chosen format
// writes it (output_format.*).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset_files.h"
#include "dataset_model.h"
#include "dataset_options.h"
#include "output_format.h"

namespace {

using namespace pairscreen::tools;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

void Generate(const Options& o) {
  const std::filesystem::path dir(o.outDir);
  MakeDirectory(dir);
  const std::vector<SnpPair> planted = ChoosePlantedPairs(o);
  const std::vector<GenotypeThresholds> thresholds = SnpThresholds(o, planted);
  const std::vector<GenotypeThresholds> thresholdsB = o.strataGiven() ? StratumBThresholds(o, planted)
                                                                      : std::vector<GenotypeThresholds>();
  const GenotypeSource genotypes(o.seed, thresholds, o.strataGiven() ? &thresholdsB : nullptr);
  const MissingCalls missing(o.seed, o.missingRate);
  const std::vector<char> phenotypes = DrawPhenotypes(o, genotypes, planted);
  o.format->write(SyntheticDataset{o, planted, genotypes, missing, phenotypes}, dir);
  WritePlanted(planted, dir);
  if (o.strataGiven()) WriteStrata(o, dir);
}

}  // namespace

int main(int argc, char** argv) {
  // Its name as called: make-dataset in the build, pairscreen-make-dataset installed.
  const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "make-dataset";
  const char* program = name.c_str();
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for usage.\n", program, e.what(), program);
    return kExitUsage;
  }
  if (options.help) {
    PrintUsage(program);
    return 0;
  }
  try {
    Generate(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return kExitFailure;
  }
  return 0;
}
