/*
 * Builds the shared label and name stores of a data set and answers lookups in them by index. SNP
 * labels and sample names are moved into a FieldPool, trimmed, then frozen behind a shared pointer
 * to const, so copying a catalog copies no text. A catalog without a pool makes its labels from
 * the index instead. The filter line and the stratum counts are computed from the data set's
 * fields on request.
 */
#include "formats/dataset.h"

namespace pairscreen {

SnpCatalog SnpCatalog::Indexed(std::int32_t p) {
  SnpCatalog catalog;
  catalog.size_ = p;
  return catalog;
}

SnpCatalog SnpCatalog::Named(const std::vector<SnpLabel>& labels, std::vector<std::int32_t> inputRows) {
  FieldPool pool(kLabelFields);
  for (const SnpLabel& label : labels) {
    // These views borrow the label's strings only until Add has appended their bytes to the pool.
    const std::string_view fields[kLabelFields] = {label.chr, label.id, label.pos, label.a1, label.a2};
    pool.Add(fields);
  }
  return Named(std::move(pool), std::move(inputRows));
}

SnpCatalog SnpCatalog::Named(FieldPool labels, std::vector<std::int32_t> inputRows) {
  SnpCatalog catalog;
  // The count is taken before the pool is moved from.
  catalog.size_ = static_cast<std::int32_t>(labels.size());
  labels.ShrinkToFit();
  catalog.labels_ = std::make_shared<const FieldPool>(std::move(labels));
  catalog.inputRows_ = std::move(inputRows);
  return catalog;
}

SnpLabel SnpCatalog::Label(std::int32_t s) const {
  SnpLabel label;
  if (labels_ == nullptr) {
    label.id = "snp" + std::to_string(s);
    return label;
  }
  const std::size_t record = static_cast<std::size_t>(s);
  label.chr = labels_->Field(record, 0);
  label.id = labels_->Field(record, 1);
  label.pos = labels_->Field(record, 2);
  label.a1 = labels_->Field(record, 3);
  label.a2 = labels_->Field(record, 4);
  return label;
}

SampleNames::SampleNames(FieldPool names) {
  names.ShrinkToFit();
  names_ = std::make_shared<const FieldPool>(std::move(names));
}

SampleName SampleNames::operator[](std::size_t row) const {
  return SampleName{std::string(names_->Field(row, 0)), std::string(names_->Field(row, 1))};
}

// The total before the filter is not stored but summed: removed 12 and left 988 print as 12 of
// 1000.
std::string FilterCount::Line() const {
  const char* what = samples ? " samples" : " SNPs";
  return "filter " + step + ": removed " + std::to_string(removed) + " of " + std::to_string(removed + left) + what +
         ", " + std::to_string(left) + " left";
}

std::vector<StratumSize> StratumSizes(const Dataset& dataset) {
  std::vector<StratumSize> sizes(dataset.strataNames.size());
  for (std::size_t row = 0; row < dataset.sampleStrata.size(); ++row) {
    StratumSize& size = sizes[static_cast<std::size_t>(dataset.sampleStrata[row])];
    // Cases come first in the store's order, so the row alone tells the group: with ncase 3, row 2
    // counts as a case and row 3 as a control.
    ++(static_cast<std::int32_t>(row) < dataset.ncase ? size.ncase : size.nctrl);
  }
  return sizes;
}

}  // namespace pairscreen
