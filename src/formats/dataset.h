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
  // `inputRows`: each SNP's row among the input's SNPs when filters left out some (IDX in
  // the tables, so that runs with other filters join); empty when every SNP is there.
  static SnpCatalog Named(const std::vector<SnpLabel>& labels, std::vector<std::int32_t> inputRows = {});
  static SnpCatalog Named(FieldPool labels, std::vector<std::int32_t> inputRows = {});
  SnpLabel Label(std::int32_t s) const;
  std::int32_t InputRow(std::int32_t s) const {
    return inputRows_.empty() ? s : inputRows_[static_cast<std::size_t>(s)];
  }
  bool filtered() const { return !inputRows_.empty(); }
  std::int32_t size() const { return size_; }
  // True when the input named its SNPs (a format whose console is not the specified one).
  bool named() const { return labels_ != nullptr; }

 private:
  std::int32_t size_ = 0;
  std::shared_ptr<const FieldPool> labels_;  // null when indexed
  std::vector<std::int32_t> inputRows_;
};

// What one filter of the input removed, in the order the filters apply.
struct FilterCount {
  std::string step;      // the option as given, "--maf 0.05"
  bool samples = false;  // it removes samples (else SNPs)
  std::int64_t removed = 0;
  std::int64_t left = 0;
  // "filter --maf 0.05: removed 12 of 1000 SNPs, 988 left"
  std::string Line() const;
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
  // With strata: their names, and the stratum of each analysed sample in the store's order
  // (empty without strata).
  std::vector<std::string> strataNames;
  std::vector<std::int32_t> sampleStrata;
  std::string strataColumn;  // the strata table's column, for the follow-up's factor
  // The file that lists the samples and its first sample, analysed or not, for a line that
  // refuses a table naming other samples; empty for a format that names none.
  std::string sampleListFile;
  SampleName firstListedSample;
  // Lines for the user on samples the reader left out, and on samples the loading found
  // suspect (also printed as notices).
  std::vector<std::string> leftOutNotices;
  // The filters of the input (--keep, --maf, ...), each with what it removed.
  std::vector<FilterCount> filters;

  bool stratified() const { return !strataNames.empty(); }
  // The tables a pair has: one per stratum, one without strata.
  int tableStrata() const { return stratified() ? static_cast<int>(strataNames.size()) : 1; }
  std::int32_t nLongIntcase() const { return PlaneWordCount(ncase); }
  std::int32_t nLongIntctrl() const { return PlaneWordCount(nctrl); }
};

// A stratum's samples of each group.
struct StratumSize {
  std::int32_t ncase = 0;
  std::int32_t nctrl = 0;
};

// Every stratum's cases and controls (none without strata).
std::vector<StratumSize> StratumSizes(const Dataset& dataset);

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
