#include "formats/plink/fileset_dataset.h"

#include <sys/stat.h>

namespace pairscreen {
namespace {

SnpCatalog CatalogOf(const std::vector<PlinkMarker>& markers) {
  FieldPool labels(SnpCatalog::kLabelFields);
  for (const PlinkMarker& marker : markers) {
    const std::string pos = std::to_string(marker.pos);
    const std::string_view fields[SnpCatalog::kLabelFields] = {marker.chr, marker.id, pos, marker.a1, marker.a2};
    labels.Add(fields);
  }
  return SnpCatalog::Named(std::move(labels));
}

// The analysed samples' names by row of the store: the cases, then the controls.
SampleNames NamesOf(const PlinkFileset& fileset) {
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

Dataset DatasetOfFileset(const PlinkFileset& fileset) {
  Dataset dataset;
  dataset.ncase = fileset.ncase;
  dataset.nctrl = fileset.nctrl;
  dataset.n = fileset.ncase + fileset.nctrl;
  dataset.p = static_cast<std::int32_t>(fileset.markers.size());
  dataset.snps = CatalogOf(fileset.markers);
  dataset.missingCalls = true;
  dataset.samples = NamesOf(fileset);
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
