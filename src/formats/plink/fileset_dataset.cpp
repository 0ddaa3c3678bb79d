#include "formats/plink/fileset_dataset.h"

#include <sys/stat.h>

#include "core/run_log.h"

namespace pairscreen {
namespace {

SnpLabel LabelOf(const PlinkMarker& marker) {
  SnpLabel label;
  label.chr = marker.chr;
  label.id = marker.id;
  label.pos = std::to_string(marker.pos);
  label.a1 = marker.a1;
  label.a2 = marker.a2;
  return label;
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
  std::vector<SnpLabel> labels;
  if (rows.empty()) {
    labels.reserve(fileset.markers.size());
    for (const PlinkMarker& marker : fileset.markers) labels.push_back(LabelOf(marker));
  } else {
    labels.reserve(rows.size());
    for (const std::int32_t row : rows) labels.push_back(LabelOf(fileset.markers[static_cast<std::size_t>(row)]));
  }
  dataset.p = static_cast<std::int32_t>(labels.size());
  dataset.snps = SnpCatalog::Named(std::move(labels), rows);
  dataset.missingCalls = true;
  dataset.samples.resize(static_cast<std::size_t>(dataset.n));
  for (const PlinkSample& sample : fileset.samples) {
    if (sample.group < 0) continue;
    const std::int32_t row = sample.group == 0 ? sample.indexInGroup : fileset.ncase + sample.indexInGroup;
    dataset.samples[static_cast<std::size_t>(row)] = SampleName{sample.fid, sample.iid};
  }
  dataset.sampleListFile = fileset.famPath;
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
