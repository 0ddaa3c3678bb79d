#pragma once
// A phenotype table given beside a fileset (--pheno FILE --pheno-name NAME): a header
// line "FID IID NAME ..." (or "#FID IID ...", or "IID NAME ..." to match samples by IID
// alone), then one sample a line, white-space separated, values coded as in a .fam (2
// case, 1 control, anything else missing; with --1, 1 case and 0 control).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/id_table_header.h"

#include "formats/plink/input_text.h"
#include "formats/plink/plink_types.h"

namespace pairscreen {

struct PhenotypeColumn {
  std::string path;
  std::string name;
};

// One column of a sample table, by sample.
template <class Value>
struct SampleColumnValues {
  std::unordered_map<std::string, Value> byKey;  // by SampleKey(FID, IID), or by IID
  bool byIidOnly = false;
  std::string firstId;  // the first sample's ID as the table writes it, for messages

  // The value of a sample, or nullptr when the table does not list it.
  const Value* Find(std::string_view fid, std::string_view iid) const {
    const auto found = byKey.find(byIidOnly ? std::string(iid) : SampleKey(fid, iid));
    return found == byKey.end() ? nullptr : &found->second;
  }
};

// The group (kCaseGroup, kControlGroup or kLeftOutGroup) of each sample the table lists.
using PhenotypeGroups = SampleColumnValues<std::int32_t>;

// The samples of a table's lines, in turn: each line's key (SampleKey(FID, IID), or the
// IID), refusing a sample listed twice.
class ListedSamples {
 public:
  ListedSamples(const std::string& path, bool byIidOnly) : path_(path), byIidOnly_(byIidOnly) {}
  // The key of the line's sample; throws RunError naming the line when it is listed already.
  std::string KeyOf(const std::vector<std::string_view>& fields, long long line);
  const std::string& firstId() const { return firstId_; }

 private:
  std::string path_;
  bool byIidOnly_;
  std::string firstId_;
  std::unordered_map<std::string, long long> lineOfSample_;
};

// Reads the named column. Throws RunError naming the file (and line) for an empty file,
// a header that does not start with FID IID or IID, a column NAME absent or named twice, a line
// whose field count differs from the header's, or a sample listed twice.
// The position of column `name` among a sample table's header fields after the ID columns;
// throws RunError naming path and line when the header has no ID columns or the column is
// not there exactly once. Shared by the phenotype and the strata tables.
std::size_t FindNamedColumn(const std::string& path, const std::string& name, long long line,
                            const std::vector<std::string_view>& header, IdColumns ids);

PhenotypeGroups ReadPhenotypeColumn(const PhenotypeColumn& column,
                                    PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne);

}  // namespace pairscreen
