#include "formats/dataset.h"

namespace pairscreen {

SnpCatalog SnpCatalog::Indexed(std::int32_t p) {
  SnpCatalog catalog;
  catalog.size_ = p;
  return catalog;
}

SnpCatalog SnpCatalog::Named(std::vector<SnpLabel> labels, std::vector<std::int32_t> inputRows) {
  SnpCatalog catalog;
  catalog.size_ = static_cast<std::int32_t>(labels.size());
  catalog.labels_ = std::move(labels);
  catalog.inputRows_ = std::move(inputRows);
  return catalog;
}

SnpLabel SnpCatalog::Label(std::int32_t s) const {
  if (!labels_.empty()) return labels_[static_cast<std::size_t>(s)];
  SnpLabel label;
  label.id = "snp" + std::to_string(s);
  return label;
}

std::string FilterCount::Line() const {
  const char* what = samples ? " samples" : " SNPs";
  return "filter " + step + ": removed " + std::to_string(removed) + " of " + std::to_string(removed + left) + what +
         ", " + std::to_string(left) + " left";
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
