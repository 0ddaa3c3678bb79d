#pragma once
// The ID columns that start a phenotype, strata or covariate table's header, as tables
// of the field are written: "FID IID", "#FID IID", or "IID" (or "#IID") alone, in which
// case samples are matched by IID only. Header only, so that the follow-up's covariate
// reader, which stands alone, shares it with the fileset's readers.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen {

struct IdColumns {
  std::size_t count = 0;  // 2: FID then IID; 1: IID alone; 0: the header starts with neither
  bool byIidOnly() const { return count == 1; }
};

// The ID columns a header starts with; fields are the header line's white-space
// separated fields (std::string or std::string_view).
template <class Field>
IdColumns LeadingIdColumns(const std::vector<Field>& header) {
  if (header.empty()) return {};
  std::string_view first(header[0]);
  if (!first.empty() && first.front() == '#') first.remove_prefix(1);
  // "IID FID ..." is a header written the wrong way round, not IID alone.
  if (first == "IID") return header.size() >= 2 && std::string_view(header[1]) == "FID" ? IdColumns{} : IdColumns{1};
  if (first == "FID" && header.size() >= 2 && std::string_view(header[1]) == "IID") return {2};
  return {};
}

// The message for a table none of whose IDs is a sample: "the IDs do not match: none of
// its N IDs is a sample of SAMPLES (for example 'X' here, 'Y' in SAMPLES; matched by ...)".
inline std::string NoIdMatchesMessage(std::size_t tableIds, const std::string& tableExample,
                                      const std::string& samplesSource, const std::string& sampleExample,
                                      bool byIidOnly) {
  return "the IDs do not match: none of its " + std::to_string(tableIds) + " IDs is a sample of " + samplesSource +
         " (for example '" + tableExample + "' here, '" + sampleExample + "' in " + samplesSource +
         "; matched by " + (byIidOnly ? "IID" : "FID and IID") + ")";
}

}  // namespace pairscreen
