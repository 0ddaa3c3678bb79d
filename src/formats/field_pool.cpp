/*
 * Packs records of a fixed number of fields into one string and cuts views out of it by offsets.
 * Add appends a record's bytes and notes its start and inner field ends; Field rebuilds a field's
 * bounds from these. The last field's end is implied by where the next record starts.
 */
#include "formats/field_pool.h"

#include <limits>
#include <stdexcept>

namespace pairscreen {

void FieldPool::Add(const std::string_view* fields) {
  const std::uint64_t start = text_.size();
  recordStart_.push_back(start);
  for (int f = 0; f < fields_; ++f) {
    text_.append(fields[f]);
    if (f + 1 == fields_) break;
    const std::uint64_t end = text_.size() - start;
    if (end > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a record of more than 4 GB");
    fieldEnd_.push_back(static_cast<std::uint32_t>(end));
  }
}

// With three fields, "1", "rs5", "100" are stored as "1rs5100" with ends 1 and 4, so field 1 is
// bytes 1 to 4. The view points into the pool's text, so a later Add or ShrinkToFit may invalidate
// it.
std::string_view FieldPool::Field(std::size_t record, int field) const {
  const std::uint64_t start = recordStart_[record];
  const std::uint32_t* ends = fieldEnd_.data() + record * static_cast<std::size_t>(fields_ - 1);
  const std::uint64_t first = field == 0 ? 0 : ends[field - 1];
  const std::uint64_t end = field + 1 < fields_ ? ends[field]
                            : record + 1 < recordStart_.size() ? recordStart_[record + 1] - start
                                                               : text_.size() - start;
  return std::string_view(text_).substr(start + first, end - first);
}

void FieldPool::ShrinkToFit() {
  text_.shrink_to_fit();
  recordStart_.shrink_to_fit();
  fieldEnd_.shrink_to_fit();
}

}  // namespace pairscreen
