/*
 * Turns one VCF line or one BCF record into a marker and two-bit calls, four samples to a byte.
 * ParseLine and ParseRecord are the two ways in: each first decides whether the record is taken,
 * raising one skip counter and returning false if not, then fills the marker, zeroes the packed
 * bytes and has ParseSamples or ParseBcfCalls add the calls. Both formats share the rules for
 * dosages and probabilities, so they agree on the calls. A broken rule is thrown as a Fault, gains
 * the sample's name on its way up where one is known, and ends as a file error naming the record.
 */
#include "formats/vcf/vcf_record.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {
namespace {

// Must stay -1: PackCall looks up call + 1, so this value selects the first entry of the table
// below.
constexpr std::int32_t kMissingCall = -1;
// A dosage or probability is a 32-bit float, whose rounding of a decimal in [0, 2] is
// below 1.2e-7: a value written as exactly 0.9 is within 0.1 of 1, as it reads.
constexpr double kFloatSlack = 1e-6;
// The two-bit value of a call in a .bed: 0 two copies of A1, 2 heterozygous, 3 two copies
// of A2, 1 missing.
constexpr std::uint8_t kPackedOfCall[4] = {1, 0, 2, 3};

// Only sets bits, so the byte must be zero beforehand and each sample packed once. Sample 5 with
// call 1 goes to byte 1, shifted by 2 bits: 2 << 2 = 8.
inline void PackCall(std::uint8_t* packed, std::int64_t sample, std::int32_t call) {
  packed[sample >> 2] = static_cast<std::uint8_t>(packed[sample >> 2] | (kPackedOfCall[call + 1] << (2 * (sample & 3))));
}

// The first `count` tab-separated columns of a line; false when it has fewer.
bool SplitColumns(const char* begin, const char* end, std::string_view* columns, int count, const char*& rest) {
  // On success `rest` is the start of the column after the last one split, or the end of the line
  // when none follows.
  const char* at = begin;
  for (int c = 0; c < count; ++c) {
    const char* tab = static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)));
    if (tab == nullptr) {
      if (c + 1 < count) return false;
      columns[c] = std::string_view(at, static_cast<std::size_t>(end - at));
      rest = end;
      return true;
    }
    columns[c] = std::string_view(at, static_cast<std::size_t>(tab - at));
    at = tab + 1;
  }
  rest = at;
  return true;
}

// The place of TAG among the colon-separated keys of FORMAT, or -1.
int FieldIndex(std::string_view format, std::string_view tag) {
  // Whole keys are compared, so "GT" does not match a key "GTX". In "GT:AD:DP" the tag DP has
  // index 2.
  int index = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = format.find(':', start);
    const std::string_view key = format.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (key == tag) return index;
    if (colon == std::string_view::npos) return -1;
    start = colon + 1;
    ++index;
  }
}

// A number of a Float field, rounded to the 32-bit float that VCF's Float is (and that
// a BCF holds), so that a VCF and its BCF give the same calls.
bool ParseNumber(std::string_view text, double& value) {
  // from_chars stops at the first character that does not fit and accepts "nan" and "inf", hence
  // the tests that the whole text was used and that the value is finite.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  value = static_cast<float>(value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// For messages: six significant digits hide the tail of a 32-bit float, so a stored 0.9 prints as
// 0.9.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Location(const PlinkMarker& marker) { return marker.chr + ":" + std::to_string(marker.pos); }

// Reads a BCF integer of any width.
template <typename Int>
std::int32_t ValueAt(const std::uint8_t* data, int i) {
  Int value;
  // Copied because the bytes may not be aligned for Int. The conversion keeps the sign, so the
  // byte 0x81 becomes -127 and still equals bcf_int8_vector_end.
  std::memcpy(&value, data + i * sizeof(Int), sizeof(Int));
  return static_cast<std::int32_t>(value);
}

// The packed byte of four samples' GT, two one-byte alleles each, when every allele is
// 0 or 1 (bytes 2 to 5: (allele + 1) * 2, plus 1 when phased); false otherwise.
inline bool PackFourDiploidBytes(const std::uint8_t* data, std::uint8_t& packed) {
  // The shifts below take the first sample from the lowest bytes, which holds on little-endian
  // machines only; elsewhere the caller packs sample by sample.
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint64_t bytes;
  std::memcpy(&bytes, data, sizeof bytes);
  // Each byte less 2 is 0 to 3 exactly for the bytes 2 to 5 (a byte below 2 borrows, and
  // then its own difference is 0xFE or 0xFF).
  const std::uint64_t less2 = bytes - 0x0202020202020202ULL;
  if ((less2 & 0xFCFCFCFCFCFCFCFCULL) != 0) return false;
  // Halving drops the phase bit: 0 and 1 become allele 0, 2 and 3 become allele 1.
  const std::uint64_t alleles = (less2 >> 1) & 0x0101010101010101ULL;
  // The ALT count of each sample in the low byte of its 16-bit lane: 0, 1 or 2, packed
  // as a .bed packs it: 0, 2 or 3 (the count plus one when it is not 0).
  const std::uint64_t count = (alleles & 0x00FF00FF00FF00FFULL) + ((alleles >> 8) & 0x00FF00FF00FF00FFULL);
  const std::uint64_t value = count + ((count | (count >> 1)) & 0x0001000100010001ULL);
  // The lanes start at bits 0, 16, 32 and 48 and go to bits 0, 2, 4 and 6, hence the shifts by 14,
  // 28 and 42. The calls 0/0, 0/1, 1/1, 0/0 have the values 0, 2, 3, 0 and give 0x38.
  packed = static_cast<std::uint8_t>((value & 0x3) | ((value >> 14) & 0xC) | ((value >> 28) & 0x30) |
                                     ((value >> 42) & 0xC0));
  return true;
}

}  // namespace

// A counter added to the struct needs a line here, or the totals over the scan's pieces miss it.
void VcfCounts::Add(const VcfCounts& other) {
  multiAllelic += other.multiAllelic;
  noAlt += other.noAlt;
  noField += other.noField;
  noCall += other.noCall;
  halfCall += other.halfCall;
  notDiploid += other.notDiploid;
  uncertain += other.uncertain;
}

// Expects a single allele: a comma is not looked for, so the callers rule out several alleles
// first. Refused besides '.' and '*' are symbolic alleles such as "<DEL>", breakends with brackets
// such as "G]17:100]", and single breakends such as "G." or ".G".
bool IsSingleAltAllele(std::string_view alt) {
  if (alt.empty() || alt == "." || alt == "*" || alt.front() == '<') return false;
  if (alt.find_first_of("[]") != std::string_view::npos) return false;
  return alt.front() != '.' && alt.back() != '.';
}

VcfRecordParser::VcfRecordParser(const VcfFile& file, const VcfInput& input)
    : path_(file.path()),
      header_(bcf_hdr_dup(file.header())),
      field_(input.calls),
      threshold_(input.hardCallThreshold),
      samples_(bcf_hdr_nsamples(file.header())),
      sampleNames_(file.SampleNames()) {
  if (!header_) throw RunError(path_ + ": cannot copy its header (out of memory)");
}

// Gives the number of ALT alleles, 0 to 2, whatever the phase, or kMissingCall after raising the
// counter that says why.
std::int32_t VcfRecordParser::CallOfGenotype(std::string_view gt, VcfCounts& counts) const {
  // The common case: two single-digit alleles.
  if (gt.size() == 3 && (gt[1] == '/' || gt[1] == '|') && (gt[0] == '0' || gt[0] == '1') && (gt[2] == '0' || gt[2] == '1')) {
    return (gt[0] - '0') + (gt[2] - '0');
  }
  int ploidy = 0, known = 0, sum = 0;
  std::size_t at = 0;
  // The bound includes the size itself, so that an empty last allele is seen: "0/" yields "0" and
  // then "", which is refused, as is an empty GT.
  while (at <= gt.size()) {
    std::size_t next = gt.find_first_of("/|", at);
    if (next == std::string_view::npos) next = gt.size();
    const std::string_view allele = gt.substr(at, next - at);
    ++ploidy;
    if (allele != ".") {
      unsigned index = 0;
      const auto [end, error] = std::from_chars(allele.data(), allele.data() + allele.size(), index);
      if (allele.empty() || error != std::errc() || end != allele.data() + allele.size()) {
        throw Fault{"GT '" + std::string(gt) + "' is not a genotype"};
      }
      if (index > 1) {
        throw Fault{"GT '" + std::string(gt) + "' names allele " + std::to_string(index) + "; the record has 2 alleles"};
      }
      ++known;
      sum += static_cast<int>(index);
    }
    at = next + 1;
  }
  // "1" and "0/0/1" count as not diploid, while "." and "././." are plain missing calls, as no
  // allele is known. Of two alleles, "./1" is a half call and "./." no call.
  if (ploidy != 2) {
    ++(known == 0 ? counts.noCall : counts.notDiploid);
    return kMissingCall;
  }
  if (known < 2) {
    ++(known == 0 ? counts.noCall : counts.halfCall);
    return kMissingCall;
  }
  return sum;
}

// With a threshold of 0.1, 0.93 gives call 1 and 1.85 is missing, being 0.15 from 2. The range
// test is written as a negation so that NaN fails it too.
std::int32_t VcfRecordParser::CallOfDosage(double dosage, VcfCounts& counts) const {
  if (!(dosage >= 0.0 && dosage <= 2.0)) throw Fault{"dosage " + Number(dosage) + " is outside [0, 2]"};
  const double nearest = std::nearbyint(dosage);
  if (std::fabs(dosage - nearest) <= threshold_ + kFloatSlack) return static_cast<std::int32_t>(nearest);
  ++counts.uncertain;
  return kMissingCall;
}

// The values stand for 0, 1 and 2 ALT alleles in that order, so the index of the largest is the
// call. With a threshold of 0.1, (0.05, 0.92, 0.03) gives 1, and (0.2, 0.7, 0.1) is missing.
std::int32_t VcfRecordParser::CallOfProbabilities(const double* p, int count, VcfCounts& counts) const {
  if (count != 3) {
    // Two values are what a haploid sample has, one per allele, so this is a missing call and not
    // an error.
    if (count == 2) {
      ++counts.notDiploid;
      return kMissingCall;
    }
    throw Fault{"GP has " + std::to_string(count) + " values; a diploid biallelic call has 3"};
  }
  double sum = 0;
  int best = 0;
  for (int g = 0; g < 3; ++g) {
    if (!(p[g] >= 0.0 && p[g] <= 1.0)) throw Fault{"genotype probability " + Number(p[g]) + " is outside [0, 1]"};
    sum += p[g];
    if (p[g] > p[best]) best = g;
  }
  if (std::fabs(sum - 1.0) > kProbabilitySumTolerance) {
    throw Fault{"genotype probabilities sum to " + Number(sum) + ", not to 1 within 0.01"};
  }
  if (p[best] >= 1.0 - threshold_ - kFloatSlack) return best;
  ++counts.uncertain;
  return kMissingCall;
}

// GT goes straight to its own parser, which sorts out "." by ploidy; for DS and GP an empty value
// or "." is no call.
std::int32_t VcfRecordParser::CallOfText(std::string_view field, VcfCounts& counts) const {
  if (field_ == CallField::kGenotype) return CallOfGenotype(field, counts);
  if (field.empty() || field == ".") {
    ++counts.noCall;
    return kMissingCall;
  }
  if (field_ == CallField::kDosage) {
    double dosage = 0;
    if (!ParseNumber(field, dosage)) throw Fault{"DS '" + std::string(field) + "' is not a number"};
    return CallOfDosage(dosage, counts);
  }
  double p[3];
  int count = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = field.find(',', at);
    const std::string_view value = field.substr(at, comma == std::string_view::npos ? comma : comma - at);
    // One missing value makes the whole call missing, and the values after it are not looked at.
    if (value == ".") {
      ++counts.noCall;
      return kMissingCall;
    }
    // The count is tested before p[count] is written, which keeps a fourth value from landing past
    // the array. Two values pass here and are judged in CallOfProbabilities.
    if (count == 3 || !ParseNumber(value, p[count])) throw Fault{"GP '" + std::string(field) + "' is not 3 probabilities"};
    ++count;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return CallOfProbabilities(p, count, counts);
}

// After the last column `at` stands one past `end`, and that is how columns are counted: beyond
// `end` inside the loop there are too few, not beyond it afterwards too many. For two samples in
// "0/1\t1/1", 7 characters long, it goes 0, 4, 8.
void VcfRecordParser::ParseSamples(const char* at, const char* end, int fieldIndex, std::uint8_t* packed,
                                   VcfCounts& counts) const {
  // The shortcut reads the start of the column, so it holds only when GT is the first FORMAT key.
  // A column with more values, such as "0/1:12", takes the longer way.
  const bool leadingGt = field_ == CallField::kGenotype && fieldIndex == 0;
  for (std::int64_t i = 0; i < samples_; ++i) {
    // The common case, four bytes a sample: "0/1" and a tab (or the line's end).
    if (leadingGt && end - at >= 3 && (at[0] == '0' || at[0] == '1') && (at[1] == '/' || at[1] == '|') &&
        (at[2] == '0' || at[2] == '1') && (end - at == 3 || at[3] == '\t')) {
      PackCall(packed, i, (at[0] - '0') + (at[2] - '0'));
      at += 4;
      continue;
    }
    if (at > end) {
      throw Fault{std::to_string(i) + " sample columns; the header names " + std::to_string(samples_) + " samples"};
    }
    const char* stop = static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)));
    if (stop == nullptr) stop = end;
    // The field's place among the sample's colon-separated values; trailing ones may be
    // left out, and then the call is missing.
    const char* field = at;
    // Steps over one colon per key: for index 2 in "0/1:12:0.9" it stops at "0.9".
    for (int k = 0; k < fieldIndex && field != nullptr; ++k) {
      field = static_cast<const char*>(std::memchr(field, ':', static_cast<std::size_t>(stop - field)));
      if (field != nullptr) ++field;
    }
    std::int32_t call = kMissingCall;
    if (field == nullptr) {
      ++counts.noCall;
    } else {
      const char* fieldEnd = static_cast<const char*>(std::memchr(field, ':', static_cast<std::size_t>(stop - field)));
      if (fieldEnd == nullptr) fieldEnd = stop;
      // The functions that judge a value do not know whose it is, so the sample's name is added
      // here.
      try {
        call = CallOfText(std::string_view(field, static_cast<std::size_t>(fieldEnd - field)), counts);
      } catch (const Fault& fault) {
        throw Fault{fault.what + " (sample " + sampleNames_[static_cast<std::size_t>(i)] + ")"};
      }
    }
    PackCall(packed, i, call);
    at = stop + 1;
  }
  if (at <= end) throw Fault{"more sample columns than the " + std::to_string(samples_) + " samples the header names"};
}

// "record CHROM:POS" as the line writes them, whatever they hold.
std::string LineLocation(const kstring_t& line) {
  // Works on the raw text alone, since the line may be too malformed to split into columns.
  const std::string_view text(line.s, line.l);
  const std::size_t tab = text.find('\t');
  if (tab == std::string_view::npos) return "a record";
  const std::size_t next = text.find_first_of("\t\r", tab + 1);
  return "record " + std::string(text.substr(0, tab)) + ":" +
         std::string(text.substr(tab + 1, next == std::string_view::npos ? next : next - tab - 1));
}

// Does not return: both outcomes throw. ParseLine relies on that, as it would otherwise go on to
// report the record as taken.
void VcfRecordParser::Refuse(const kstring_t& line, const std::string& what) {
  // A record htslib cannot parse is named as such; one it parses breaks a rule of ours.
  kstring_t copy = KS_INITIALIZE;
  // vcf_parse writes into the text it is given, and the line is still needed whole for its
  // location.
  kputsn(line.s, line.l, &copy);
  bcf1_t* record = bcf_init();
  const bool parsed = record != nullptr && vcf_parse(&copy, header_.get(), record) == 0 && record->errcode == 0;
  // Freed before the throws below, which would skip any later cleanup.
  bcf_destroy(record);
  ks_free(&copy);
  const std::string where = LineLocation(line);
  if (!parsed) ThrowFileError(path_, where + ": htslib cannot parse it (" + what + ")");
  ThrowFileError(path_, where + ": " + what);
}

// On false exactly one skip counter has gone up, the packed bytes are untouched and the marker is
// only partly filled. The skip tests come in the same order as in ParseRecord, so a record counts
// under the same heading in either format.
bool VcfRecordParser::ParseLine(const kstring_t& line, PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
  const char* begin = line.s;
  const char* end = line.s + line.l;
  // Otherwise the last sample's value would end in '\r' and be refused.
  if (end > begin && end[-1] == '\r') --end;
  std::string_view column[9];
  const char* samples = end;
  marker.chr.clear();
  try {
    const int columns = samples_ > 0 ? 9 : 8;
    if (!SplitColumns(begin, end, column, columns, samples)) {
      throw Fault{"fewer than " + std::to_string(columns) + " tab-separated columns"};
    }
    marker.chr.assign(column[0]);
    // A number too large for marker.pos is refused too, as from_chars then reports an error.
    const auto [posEnd, posError] = std::from_chars(column[1].data(), column[1].data() + column[1].size(), marker.pos);
    if (posError != std::errc() || posEnd != column[1].data() + column[1].size() || marker.pos < 0) {
      throw Fault{"POS '" + std::string(column[1]) + "' is not a position"};
    }
    const std::string_view alt = column[4];
    // Comes before the single-allele test, so "A,<DEL>" counts as multi-allelic.
    if (alt.find(',') != std::string_view::npos) {
      ++counts.multiAllelic;
      return false;
    }
    if (!IsSingleAltAllele(alt)) {
      ++counts.noAlt;
      return false;
    }
    const int fieldIndex = samples_ > 0 ? FieldIndex(column[8], CallFieldTag(field_)) : 0;
    if (fieldIndex < 0) {
      ++counts.noField;
      return false;
    }
    // REF is A1 and ALT is A2, so the ALT count of a call is its copies of A2, as kPackedOfCall
    // expects.
    marker.a1.assign(column[3]);
    marker.a2.assign(alt);
    if (column[2] == ".") {
      // An unnamed record gets an ID such as "1:1000:A:G".
      marker.id = marker.chr + ":" + std::string(column[1]) + ":" + marker.a1 + ":" + marker.a2;
    } else {
      marker.id.assign(column[2]);
    }
    // PackCall only sets bits, so leftovers of an earlier record must go. Five samples take 2
    // bytes, and the unused bits of the last stay 0.
    std::memset(packed, 0, static_cast<std::size_t>((samples_ + 3) / 4));
    ParseSamples(samples, end, fieldIndex, packed, counts);
  } catch (const Fault& fault) {
    Refuse(line, fault.what);
  }
  return true;
}

// Each sample has format.n values in format.size bytes, padded with vector_end when it has fewer.
void VcfRecordParser::ParseBcfCalls(const bcf_fmt_t& format, std::uint8_t* packed, VcfCounts& counts) const {
  const int n = format.n;
  const bool diploidBytes = field_ == CallField::kGenotype && format.type == BCF_BT_INT8 && n == 2;
  for (std::int64_t i = 0; i < samples_; ++i) {
    const std::uint8_t* data = format.p + i * format.size;
    // Four samples at a time into one packed byte, when all four are plain calls.
    if (diploidBytes && (i & 3) == 0 && i + 4 <= samples_ && PackFourDiploidBytes(data, packed[i >> 2])) {
      i += 3;
      continue;
    }
    // The common case: two alleles of one byte each, both 0 or 1 (the byte is
    // (allele + 1) * 2, plus 1 when phased).
    if (diploidBytes) {
      // A missing allele, byte 0 or 1, halves to 0 and wraps to a huge unsigned number, so it
      // fails the test below and takes the general path.
      const unsigned first = (data[0] >> 1) - 1u, second = (data[1] >> 1) - 1u;
      if (first <= 1 && second <= 1 && data[0] < 0x80 && data[1] < 0x80) {
        PackCall(packed, i, static_cast<std::int32_t>(first + second));
        continue;
      }
    }
    std::int32_t call = kMissingCall;
    try {
      if (field_ == CallField::kGenotype) {
        int ploidy = 0, known = 0, sum = 0;
        for (int k = 0; k < n; ++k) {
          std::int32_t value = 0;
          bool vectorEnd = false;
          // Each integer width has its own end marker. It ends a sample of lower ploidy: a lone
          // allele in a field of width 2 leaves ploidy at 1, which counts as not diploid.
          switch (format.type) {
            case BCF_BT_INT8: value = ValueAt<std::int8_t>(data, k); vectorEnd = value == bcf_int8_vector_end; break;
            case BCF_BT_INT16: value = ValueAt<std::int16_t>(data, k); vectorEnd = value == bcf_int16_vector_end; break;
            default: value = ValueAt<std::int32_t>(data, k); vectorEnd = value == bcf_int32_vector_end; break;
          }
          if (vectorEnd) break;
          ++ploidy;
          // A missing allele still counts towards the ploidy, which is how "./1" becomes a half
          // call.
          if (bcf_gt_is_missing(value)) continue;
          const int allele = bcf_gt_allele(value);
          if (allele > 1) throw Fault{"GT names allele " + std::to_string(allele) + "; the record has 2 alleles"};
          ++known;
          sum += allele;
        }
        if (ploidy != 2) {
          ++(known == 0 ? counts.noCall : counts.notDiploid);
        } else if (known < 2) {
          ++(known == 0 ? counts.noCall : counts.halfCall);
        } else {
          call = sum;
        }
      } else {
        if (format.type != BCF_BT_FLOAT) throw Fault{std::string(CallFieldTag(field_)) + " is not of type Float"};
        double values[3];
        int count = 0;
        bool missing = false;
        // The field's width is the widest sample's: a shorter one ends at vector_end.
        for (int k = 0; k < n; ++k) {
          float value;
          std::memcpy(&value, data + k * sizeof(float), sizeof value);
          if (bcf_float_is_vector_end(value)) break;
          if (bcf_float_is_missing(value)) missing = true;
          // Values past the third are counted but not stored: the array has three places, and the
          // error message can still give the real number.
          if (count < 3) values[count] = value;
          ++count;
        }
        // As in the text form, one missing value makes the whole call missing.
        if (missing || count == 0) {
          ++counts.noCall;
        } else if (field_ == CallField::kDosage) {
          if (count != 1) throw Fault{"DS has " + std::to_string(count) + " values; a biallelic record has 1"};
          call = CallOfDosage(values[0], counts);
        } else {
          call = CallOfProbabilities(values, count, counts);
        }
      }
    } catch (const Fault& fault) {
      throw Fault{fault.what + " (sample " + sampleNames_[static_cast<std::size_t>(i)] + ")"};
    }
    // Missing calls must be packed too: bits left at 0 would read as two copies of A1.
    PackCall(packed, i, call);
  }
}

bool VcfRecordParser::ParseRecord(bcf1_t& record, PlinkMarker& marker, std::uint8_t* packed, VcfCounts& counts) {
  // Unpacks the ID and alleles only; bcf_get_fmt unpacks the FORMAT fields itself when asked, so
  // skipped records are spared that work.
  bcf_unpack(&record, BCF_UN_STR);
  marker.chr = bcf_hdr_id2name(header_.get(), record.rid);
  // htslib counts positions from 0 and VCF from 1: 999 becomes 1000.
  marker.pos = record.pos + 1;
  if (record.n_allele > 2) {
    ++counts.multiAllelic;
    return false;
  }
  // The count includes REF, so 1 means no ALT; testing it first keeps allele[1] from being read
  // when there is none.
  if (record.n_allele < 2 || !IsSingleAltAllele(record.d.allele[1])) {
    ++counts.noAlt;
    return false;
  }
  const bcf_fmt_t* format = samples_ > 0 ? bcf_get_fmt(header_.get(), &record, CallFieldTag(field_)) : nullptr;
  if (samples_ > 0 && format == nullptr) {
    ++counts.noField;
    return false;
  }
  marker.a1 = record.d.allele[0];
  marker.a2 = record.d.allele[1];
  if (std::strcmp(record.d.id, ".") == 0) {
    marker.id = marker.chr + ":" + std::to_string(marker.pos) + ":" + marker.a1 + ":" + marker.a2;
  } else {
    marker.id = record.d.id;
  }
  std::memset(packed, 0, static_cast<std::size_t>((samples_ + 3) / 4));
  try {
    if (format != nullptr) ParseBcfCalls(*format, packed, counts);
  } catch (const Fault& fault) {
    // The record has been decoded already, so there is no second parse as in Refuse.
    ThrowFileError(path_, "record " + Location(marker) + ": " + fault.what);
  }
  return true;
}

}  // namespace pairscreen
