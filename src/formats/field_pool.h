#pragma once
// The text of many records of a fixed number of fields (a SNP's names, a sample's IDs) in
// one buffer. A record costs its bytes and a few offsets, where a vector of strings costs
// 32 bytes a field before any text: with 20,000 SNPs and samples that was 10 MB a
// process, a third of what a shard of 16 holds besides its planes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen {

class FieldPool {
 public:
  explicit FieldPool(int fields) : fields_(fields) {}

  // `fields` holds the record's fields in order, as many as the pool has.
  void Add(const std::string_view* fields);
  std::string_view Field(std::size_t record, int field) const;
  std::size_t size() const { return recordStart_.size(); }
  // Gives back the spare capacity once every record is in.
  void ShrinkToFit();

 private:
  int fields_;
  std::string text_;
  std::vector<std::uint64_t> recordStart_;
  // Per record, the end of each field but the last, from the record's start.
  std::vector<std::uint32_t> fieldEnd_;
};

}  // namespace pairscreen
