#pragma once
// Where an output format plugs into make-dataset: a format is a row of OutputFormats()
// (its --format name, the options it takes, its writer), and its writer gets the drawn
// data set. Adding one is a writer in a file of its own and a row in output_format.cpp.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset_model.h"
#include "dataset_options.h"

namespace pairscreen::tools {

// Everything drawn for one data set; a writer only lays it out.
struct SyntheticDataset {
  const Options& options;
  const std::vector<SnpPair>& planted;
  const GenotypeSource& genotypes;
  const MissingCalls& missing;
  const std::vector<char>& phenotypes;  // '1' case, '0' control
};

struct OutputFormat {
  std::string_view name;    // of --format
  bool writesMissingCalls;  // takes --missing
  bool namedByPrefix;       // takes --prefix
  bool splitsColumns;       // takes --files
  // Writes the data set's files into `dir`, which exists; planted.txt is written apart.
  void (*write)(const SyntheticDataset& data, const std::filesystem::path& dir);
};

// Every format, the default (text) first.
std::span<const OutputFormat> OutputFormats();

// The format named `name`; null when there is none.
const OutputFormat* FindOutputFormat(std::string_view name);

// The names of the formats that `takes` accepts, as a message lists them: "a", "a or b",
// "a, b or c".
std::string FormatNames(bool (*takes)(const OutputFormat&));

}  // namespace pairscreen::tools
