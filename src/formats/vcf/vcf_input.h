#pragma once
// What a run reads from a VCF or BCF file (--vcf): the file, the phenotype table its
// samples are matched with, and where the hard calls come from.

#include <string>

#include "formats/plink/phenotype_file.h"

namespace pairscreen {

// GT: the called genotypes; DS: the nearest of 0, 1, 2 to the dosage; GP: the most likely
// genotype of the probabilities.
enum class CallField { kGenotype, kDosage, kProbabilities };

struct VcfInput {
  std::string path;
  PhenotypeColumn pheno;
  CallField calls = CallField::kGenotype;
  // DS: a dosage within T of 0, 1 or 2 gives that call; GP: a probability of at least
  // 1 - T does. Anything else is missing.
  double hardCallThreshold = 0.1;
  // 0: the VCF sample name is the IID (the table's FID is ignored); otherwise the name
  // is split at its first such character into FID and IID.
  char idDelimiter = 0;
  // How the phenotype table codes a case and a control (--1: 1 and 0).
  PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne;
};

// The FORMAT tag of a call field: "GT", "DS" or "GP".
const char* CallFieldTag(CallField field);

// The input in one line of text and back, for a shard file that asks the merge to read
// the same input again. Decode throws RunError on text that Encode did not make.
std::string EncodeVcfInput(const VcfInput& input);
VcfInput DecodeVcfInput(const std::string& text);

}  // namespace pairscreen
