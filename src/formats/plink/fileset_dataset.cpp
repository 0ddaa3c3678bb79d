/*
 * Turns a fileset whose groups are already numbered into the Dataset that describes the store, and
 * adds the filters' files and counts to it. Cases take the first rows and controls follow, and
 * names and strata are placed by that same rule so that they agree. Filters have to run before
 * DatasetOfFileset, because it takes the group sizes and indexInGroup as they stand.
 */
#include "formats/plink/fileset_dataset.h"

#include <sys/stat.h>

#include "core/run_log.h"

namespace pairscreen {
namespace {

void AddLabel(const PlinkMarker& marker, FieldPool& labels) {
  // The fields are views, so the number's text needs a named string that lives until Add returns.
  const std::string pos = std::to_string(marker.pos);
  const std::string_view fields[SnpCatalog::kLabelFields] = {marker.chr, marker.id, pos, marker.a1, marker.a2};
  labels.Add(fields);
}

// The labels of the markers at `rows` (of every marker when empty), in that order.
SnpCatalog CatalogOf(const std::vector<PlinkMarker>& markers, const std::vector<std::int32_t>& rows) {
  FieldPool labels(SnpCatalog::kLabelFields);
  if (rows.empty()) {
    for (const PlinkMarker& marker : markers) AddLabel(marker, labels);
  } else {
    for (const std::int32_t row : rows) AddLabel(markers[static_cast<std::size_t>(row)], labels);
  }
  return SnpCatalog::Named(std::move(labels), rows);
}

// The analysed samples' names by row of the store: the cases, then the controls.
SampleNames NamesOf(const PlinkFileset& fileset) {
  // The slots are all filled only if indexInGroup runs without gaps from 0 in each group. With 3
  // cases, the control with index 1 goes to row 3 + 1 = 4.
  std::vector<const PlinkSample*> byRow(static_cast<std::size_t>(fileset.ncase + fileset.nctrl));
  for (const PlinkSample& sample : fileset.samples) {
    if (sample.group < 0) continue;
    byRow[static_cast<std::size_t>(sample.group == 0 ? sample.indexInGroup : fileset.ncase + sample.indexInGroup)] = &sample;
  }
  FieldPool names(2);
  for (const PlinkSample* sample : byRow) {
    const std::string_view fields[2] = {sample->fid, sample->iid};
    names.Add(fields);
  }
  return SampleNames(std::move(names));
}

}  // namespace

std::int64_t FileBytes(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

Dataset DatasetOfFileset(const PlinkFileset& fileset, const std::vector<std::int32_t>& rows) {
  Dataset dataset;
  dataset.ncase = fileset.ncase;
  dataset.nctrl = fileset.nctrl;
  dataset.n = fileset.ncase + fileset.nctrl;
  dataset.snps = CatalogOf(fileset.markers, rows);
  dataset.p = dataset.snps.size();
  dataset.missingCalls = true;
  dataset.samples = NamesOf(fileset);
  dataset.strataNames = fileset.strataNames;
  if (dataset.stratified()) {
    dataset.sampleStrata.resize(static_cast<std::size_t>(dataset.n));
    for (const PlinkSample& sample : fileset.samples) {
      if (sample.group < 0) continue;
      // Must stay the same formula as in NamesOf, or a sample would get another one's stratum.
      const std::int32_t row = sample.group == 0 ? sample.indexInGroup : fileset.ncase + sample.indexInGroup;
      dataset.sampleStrata[static_cast<std::size_t>(row)] = sample.stratum;
    }
  }
  dataset.sampleListFile = fileset.famPath;
  // The first sample of the file, even if it was left out of the analysis.
  if (!fileset.samples.empty()) dataset.firstListedSample = {fileset.samples.front().fid, fileset.samples.front().iid};
  return dataset;
}

void AddFilterSteps(Dataset& dataset, const InputFilters& filters, const FilteredInput& filtered, RunLog& log) {
  for (const std::string& path : FilterFiles(filters)) dataset.files.push_back({path, FileBytes(path)});
  for (const FilterCount& count : filtered.counts) {
    log.Notice(count.Line());
    dataset.leftOutNotices.push_back(count.Line());
  }
  dataset.filters = filtered.counts;
}

// One block holds all six planes, genotype by genotype. With words {2, 3} it has 15 words and the
// planes start at 0, 2, 5, 7, 10 and 12. Both pointer sets refer to this storage, so planes_ must
// not be resized afterwards.
SnpDecodePlanes::SnpDecodePlanes(const DecodeLayout& layout)
    : planes_(3 * static_cast<std::size_t>(layout.words[0] + layout.words[1])) {
  Word* next = planes_.data();
  for (int g = 0; g < 3; ++g) {
    for (int k = 0; k < 2; ++k) {
      targets_.genotype[g][k] = next;
      calls_.genotype[g][k] = next;
      next += layout.words[k];
    }
  }
}

}  // namespace pairscreen
