#include "formats/dataset.h"

namespace pairscreen {

SnpCatalog SnpCatalog::Indexed(std::int32_t p) {
  SnpCatalog catalog;
  catalog.size_ = p;
  return catalog;
}

SnpCatalog SnpCatalog::Named(std::vector<SnpLabel> labels) {
  SnpCatalog catalog;
  catalog.size_ = static_cast<std::int32_t>(labels.size());
  catalog.labels_ = std::move(labels);
  return catalog;
}

SnpLabel SnpCatalog::Label(std::int32_t s) const {
  if (!labels_.empty()) return labels_[static_cast<std::size_t>(s)];
  SnpLabel label;
  label.id = "snp" + std::to_string(s);
  return label;
}

std::vector<StratumSize> StratumSizes(const Dataset& dataset) {
  std::vector<StratumSize> sizes(dataset.strataNames.size());
  for (std::size_t row = 0; row < dataset.sampleStrata.size(); ++row) {
    StratumSize& size = sizes[static_cast<std::size_t>(dataset.sampleStrata[row])];
    ++(static_cast<std::int32_t>(row) < dataset.ncase ? size.ncase : size.nctrl);
  }
  return sizes;
}

}  // namespace pairscreen
