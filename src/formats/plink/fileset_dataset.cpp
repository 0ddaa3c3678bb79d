#include "formats/plink/fileset_dataset.h"

#include <sys/stat.h>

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

Dataset DatasetOfFileset(const PlinkFileset& fileset) {
  Dataset dataset;
  dataset.ncase = fileset.ncase;
  dataset.nctrl = fileset.nctrl;
  dataset.n = fileset.ncase + fileset.nctrl;
  dataset.p = static_cast<std::int32_t>(fileset.markers.size());
  std::vector<SnpLabel> labels;
  labels.reserve(fileset.markers.size());
  for (const PlinkMarker& marker : fileset.markers) labels.push_back(LabelOf(marker));
  dataset.snps = SnpCatalog::Named(std::move(labels));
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
