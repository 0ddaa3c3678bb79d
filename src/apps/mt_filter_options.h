#pragma once
// The options that filter the input's samples and SNPs (--keep, --extract, --chr, --maf,
// ...): added to the program's command line, and checked once it is read.

#include <string>

#include <CLI/CLI.hpp>

#include "formats/plink/input_filters.h"

namespace pairscreen {

void AddFilterOptions(CLI::App& app, InputFilters& filters);

// What is wrong with the filters given (empty: nothing). `namedInput`: the input names
// its samples and SNPs (--bfile or --vcf).
std::string FilterOptionsProblem(const InputFilters& filters, const CLI::App& app, bool namedInput);

}  // namespace pairscreen
