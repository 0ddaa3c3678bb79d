#pragma once
// What the rest of a run needs to know about a data set, whatever its format: the samples
// and their groups, the SNPs and their names, and the files it came from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/genotype_types.h"
#include "formats/field_pool.h"

namespace pairscreen {

class GenotypeSink;
class RunLog;

// A SNP's name and place; "." where the input has none.
struct SnpLabel {
  std::string chr = ".";
  std::string id;
  std::string pos = ".";
  std::string a1 = ".";
  std::string a2 = ".";
};

// The SNPs' labels: read from the input, or made from the index ("snp70") for a format
// that names no SNP.
// Copies share the labels.
class SnpCatalog {
 public:
  // The fields of a label in a pool: chr, id, pos, a1, a2.
  static constexpr int kLabelFields = 5;

  static SnpCatalog Indexed(std::int32_t p);
  static SnpCatalog Named(const std::vector<SnpLabel>& labels);
  static SnpCatalog Named(FieldPool labels);
  SnpLabel Label(std::int32_t s) const;
  std::int32_t size() const { return size_; }
  // True when the input named its SNPs (a format whose console is not the specified one).
  bool named() const { return labels_ != nullptr; }

 private:
  std::int32_t size_ = 0;
  std::shared_ptr<const FieldPool> labels_;  // null when indexed
};

struct InputFile {
  std::string name;
  std::int64_t bytes = 0;
};

// A sample's family and individual IDs, for a format that names its samples.
struct SampleName {
  std::string fid;
  std::string iid;
};

// The analysed samples' names in the store's order, from a pool of two fields a sample
// (FID, IID); copies share them.
class SampleNames {
 public:
  SampleNames() = default;
  explicit SampleNames(FieldPool names);
  std::size_t size() const { return names_ ? names_->size() : 0; }
  bool empty() const { return size() == 0; }
  SampleName operator[](std::size_t row) const;

 private:
  std::shared_ptr<const FieldPool> names_;
};

struct Dataset {
  std::int32_t n = 0;      // samples in the analysis
  std::int32_t ncase = 0;
  std::int32_t nctrl = 0;
  std::int32_t p = 0;      // SNPs
  std::vector<InputFile> files;
  SnpCatalog snps;
  // True when some call may be missing, so that counts must go by called samples.
  bool missingCalls = false;
  // The analysed samples in the store's order (the cases, then the controls), for a format
  // that names them; empty for one that does not.
  SampleNames samples;
  // Lines for the user on samples the reader left out, and on samples the loading found
  // suspect (also printed as notices).
  std::vector<std::string> leftOutNotices;

  std::int32_t nLongIntcase() const { return PlaneWordCount(ncase); }
  std::int32_t nLongIntctrl() const { return PlaneWordCount(nctrl); }
};

// A data set's reader: first what the data set holds, then its genotypes into a store.
// Each step prints the console lines that belong to reading and throws on bad input.
class DatasetReader {
 public:
  virtual ~DatasetReader() = default;
  virtual Dataset ReadShape(RunLog& log) = 0;
  virtual void Load(GenotypeSink& sink, RunLog& log) = 0;
  // Notices the loading printed, for the run log (none by default).
  virtual std::vector<std::string> LoadNotices() const { return {}; }
};

}  // namespace pairscreen
