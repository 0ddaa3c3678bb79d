#pragma once
// One VCF or BCF record as the program takes it: a biallelic SNP record's name, alleles
// and hard calls, packed as a .bed packs them (two bits a sample, 1 for missing), or a
// record skipped and counted.

#include <htslib/vcf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/plink/plink_types.h"
#include "formats/vcf/vcf_file.h"
#include "formats/vcf/vcf_input.h"

namespace pairscreen {

// Records skipped and calls set missing, for the log.
struct VcfCounts {
  std::int64_t multiAllelic = 0;  // more than one ALT allele
  std::int64_t noAlt = 0;         // ALT '.' or '*', or a symbolic allele
  std::int64_t noField = 0;       // no GT (or dosage field) in FORMAT
  std::int64_t noCall = 0;        // './.', '.', or a field '.'
  std::int64_t halfCall = 0;      // './1'
  std::int64_t notDiploid = 0;    // haploid or polyploid
  std::int64_t uncertain = 0;     // dosage beyond the hard-call threshold
  void Add(const VcfCounts& other);
  std::int64_t skipped() const { return multiAllelic + noAlt + noField; }
};

// The tolerance of the sum of a sample's genotype probabilities.
constexpr double kProbabilitySumTolerance = 0.01;

// Parses records of one file for one thread. It keeps its own copy of the header:
// htslib's parser, which it asks about a record it refuses, adds undeclared tags to the
// header it is given.
class VcfRecordParser {
 public:
  VcfRecordParser(const VcfFile& file, const VcfInput& input);

  // The marker and the packed calls (ceil(samples / 4) bytes) of a VCF body line, and
  // true; false when the record is skipped (counted in `counts`). Throws RunError naming
  // the file and the record's contig and position.
  bool ParseLine(const kstring_t& line, PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts);
  // The same for a BCF record as bcf_read gives it.
  bool ParseRecord(bcf1_t& record, PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts);

 private:
  struct Fault {
    std::string what;
  };
  std::int32_t CallOfText(std::string_view field, VcfCounts& counts) const;
  std::int32_t CallOfGenotype(std::string_view field, VcfCounts& counts) const;
  std::int32_t CallOfDosage(double dosage, VcfCounts& counts) const;
  std::int32_t CallOfProbabilities(const double* p, int count, VcfCounts& counts) const;
  void ParseSamples(const char* samples, const char* end, int fieldIndex, std::uint8_t* packed, VcfCounts& counts) const;
  void ParseBcfCalls(const bcf_fmt_t& format, std::uint8_t* packed, VcfCounts& counts) const;
  [[noreturn]] void Refuse(const kstring_t& line, const std::string& what);

  std::string path_;
  HeaderPtr header_;
  CallField field_;
  double threshold_;
  std::int64_t samples_;
  std::vector<std::string> sampleNames_;
};

// Whether an ALT allele is one the screen can take: false for '.', '*', symbolic
// alleles ("<DEL>") and breakends.
bool IsSingleAltAllele(std::string_view alt);

}  // namespace pairscreen
