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

}  // namespace pairscreen
