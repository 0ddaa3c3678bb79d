/*
 * Holds the table of output formats and answers what the option parser asks of it: which row a
 * name means, and which formats take an option. The chosen row's write function is later called by
 * main. The table is constant and static, so pointers into it stay valid for the whole run.
 */
#include "output_format.h"

#include <algorithm>

#include "bed_output.h"
#include "text_output.h"
#include "vcf_output.h"

namespace pairscreen::tools {
namespace {

// Row order matters: ParseOptions takes the first as the default, and messages list names in this
// order.
constexpr OutputFormat kFormats[] = {
    {"text", /*writesMissingCalls=*/false, /*namedByPrefix=*/false, /*splitsColumns=*/true, WriteTextSet},
    {"bed", /*writesMissingCalls=*/true, /*namedByPrefix=*/true, /*splitsColumns=*/false, WriteBedSet},
    {"vcf", /*writesMissingCalls=*/true, /*namedByPrefix=*/true, /*splitsColumns=*/false, WriteVcfSet},
    {"bcf", /*writesMissingCalls=*/true, /*namedByPrefix=*/true, /*splitsColumns=*/false, WriteBcfSet},
};

}  // namespace

std::span<const OutputFormat> OutputFormats() { return kFormats; }

const OutputFormat* FindOutputFormat(std::string_view name) {
  const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                  [&](const OutputFormat& format) { return format.name == name; });
  return found == std::end(kFormats) ? nullptr : found;
}

std::string FormatNames(bool (*takes)(const OutputFormat&)) {
  std::vector<std::string_view> names;
  for (const OutputFormat& format : kFormats) {
    if (takes(format)) names.push_back(format.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For three names, i = 1 adds ", " and i = 2 adds " or ": "bed, vcf or bcf".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace pairscreen::tools
