#pragma once
// The samples and markers of a PLINK 1 binary fileset as the program uses them.

#include <cstdint>
#include <string>
#include <string_view>

namespace pairscreen {

// Group of a sample left out of the analysis (its phenotype is missing).
constexpr std::int32_t kLeftOutGroup = -1;

struct PlinkSample {
  std::string fid;
  std::string iid;
  std::int32_t group = kLeftOutGroup;      // kCaseGroup, kControlGroup or kLeftOutGroup
  std::int32_t indexInGroup = -1;          // rank among its group's samples in .fam order
  std::int32_t stratum = -1;               // with a strata table: its stratum's number
};

struct PlinkMarker {
  std::string chr;
  std::string id;
  std::string a1;  // genotype code 0 is two copies of a1
  std::string a2;  // the genotype code counts copies of a2
  std::int64_t pos = 0;
};

// How case and control are written, in a .fam and a phenotype file alike: "2" a case and
// "1" a control, or with --1 "1" a case and "0" a control; anything else ("-9", ...) is
// missing.
enum class PhenotypeCoding { kCaseTwoControlOne, kCaseOneControlZero };

std::int32_t GroupOfPhenotype(std::string_view value, PhenotypeCoding coding = PhenotypeCoding::kCaseTwoControlOne);

// The values of a case and of a control under a coding, for messages.
inline const char* CaseValue(PhenotypeCoding coding) { return coding == PhenotypeCoding::kCaseOneControlZero ? "1" : "2"; }
inline const char* ControlValue(PhenotypeCoding coding) { return coding == PhenotypeCoding::kCaseOneControlZero ? "0" : "1"; }
// When one group is empty and samples were left out as missing, the likeliest cause is a
// table in the other coding: the end of the line says which option reads it.
inline const char* OtherCodingHint(PhenotypeCoding coding) {
  return coding == PhenotypeCoding::kCaseOneControlZero ? " (coded 2 case, 1 control? leave out --1)"
                                                        : " (coded 1 case, 0 control? give --1)";
}

}  // namespace pairscreen
