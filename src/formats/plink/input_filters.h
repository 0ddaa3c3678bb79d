#pragma once
// What a user keeps of a fileset or VCF before it is screened: the samples and SNPs named
// in lists, a region, and cuts on call rates, allele frequency and Hardy-Weinberg
// equilibrium. Each is unset when its option is not given.

#include <cstdint>
#include <optional>
#include <string>

namespace pairscreen {

struct InputFilters {
  std::string keep;    // --keep FILE: only the samples listed (FID IID, or IID alone)
  std::string remove;  // --remove FILE: all but the samples listed
  std::string extract;  // --extract FILE: only the SNPs whose IDs are listed
  std::string exclude;  // --exclude FILE: all but those
  std::string chromosomes;  // --chr LIST ("1-22,X"), as given
  std::optional<std::int64_t> fromBp, toBp;  // a region of the one chromosome of --chr
  std::optional<double> mind;    // most missing calls a sample may have, as a fraction
  std::optional<double> geno;    // most missing calls a SNP may have, as a fraction
  std::optional<double> maf;     // least minor allele frequency a SNP may have
  std::optional<double> maxMaf;  // most
  std::optional<double> hwe;     // least Hardy-Weinberg p-value in controls

  bool any() const {
    return !keep.empty() || !remove.empty() || !extract.empty() || !exclude.empty() || !chromosomes.empty() ||
           fromBp || toBp || mind || geno || maf || maxMaf || hwe;
  }
};

// The filters in one line of text and back: for the fingerprint of shards and checkpoints,
// and for a merge that reads the input again. Empty when no filter is given. Decode
// throws RunError on text that Encode did not make.
std::string EncodeInputFilters(const InputFilters& filters);
InputFilters DecodeInputFilters(const std::string& text);

}  // namespace pairscreen
