/*
 * Matches the samples of a VCF or BCF with the phenotype table, has the records scanned into
 * packed calls, and later unpacks those calls into a sink. ReadShape must run before Load: it
 * fills the fileset, the scan and the list of SNPs left by the filters, which Load only reads. The
 * packed calls stay in memory in the pieces of the scan, and the filters and the load both reach
 * them through one pointer per SNP. Input that breaks a rule ends the run through ThrowFileError
 * with the path of the file at fault.
 */
#include "formats/vcf/vcf_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "core/genotype_sink.h"
#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "formats/line_reader.h"
#include "formats/plink/bed_decode.h"
#include "formats/plink/fileset_dataset.h"
#include "formats/plink/input_text.h"
#include "formats/plink/plink_reader.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

// The phenotype table's samples by IID alone, with the FID each was listed under.
struct ListedSample {
  // Empty when the table is keyed by IID alone.
  std::string fid;
  std::int32_t group = kLeftOutGroup;
  // How many keys share this IID. Above 1, the FID and group are those of the key visited last and
  // must not be used; MatchSamples refuses such an IID.
  int times = 0;
};

// The table's keys are FID, tab, IID: "F1\tS1" gives the entry S1 with FID F1, and a further
// "F2\tS1" raises its count to 2. A repeated IID is no error here, since it matters only when a
// VCF sample bears it.
std::unordered_map<std::string, ListedSample> ByIid(const PhenotypeGroups& groups) {
  std::unordered_map<std::string, ListedSample> byIid;
  for (const auto& [key, group] : groups.byKey) {
    // Keyed by IID alone when the table's header names IID alone.
    const std::size_t tab = groups.byIidOnly ? std::string::npos : key.find('\t');
    ListedSample& listed = byIid[tab == std::string::npos ? key : key.substr(tab + 1)];
    listed.fid = tab == std::string::npos ? std::string() : key.substr(0, tab);
    listed.group = group;
    ++listed.times;
  }
  return byIid;
}

// GT passes without a look at the header; records whose FORMAT lacks it are skipped one by one in
// the scan and counted there.
void CheckCallFieldDefined(const VcfFile& file, CallField field) {
  if (field == CallField::kGenotype) return;
  const char* tag = CallFieldTag(field);
  const int id = bcf_hdr_id2int(file.header(), BCF_DT_ID, tag);
  // An ID may be in the header's dictionary as an INFO or FILTER entry alone, so finding its
  // number is not enough.
  if (id < 0 || !bcf_hdr_idinfo_exists(file.header(), BCF_HL_FMT, id)) {
    ThrowFileError(file.path(), std::string("--dosage ") + tag + ": the header defines no FORMAT field " + tag);
  }
}

// The records' packed calls, as the filters read them.
class ScannedCalls final : public PackedCalls {
 public:
  // Keeps pointers, not copies: the scan's pieces must outlive this object and stay unchanged.
  ScannedCalls(std::vector<const std::uint8_t*> snps, std::int64_t bytesPerSnp)
      : snps_(std::move(snps)), bytesPerSnp_(bytesPerSnp) {}
  std::int64_t snps() const override { return static_cast<std::int64_t>(snps_.size()); }
  std::int64_t bytesPerSnp() const override { return bytesPerSnp_; }
  // A single SNP is handed out in place and leaves the buffer untouched. A longer range is copied,
  // because SNPs of different pieces are not adjacent in memory: for SNPs 5 to 7 at 25 bytes each,
  // the buffer gets 75 bytes and SNP 6 starts at byte 25.
  const std::uint8_t* Read(std::int64_t first, std::int64_t end, std::vector<std::uint8_t>& buffer) const override {
    if (end == first + 1) return snps_[static_cast<std::size_t>(first)];
    buffer.resize(static_cast<std::size_t>((end - first) * bytesPerSnp_));
    for (std::int64_t s = first; s < end; ++s) {
      std::copy_n(snps_[static_cast<std::size_t>(s)], bytesPerSnp_, buffer.data() + (s - first) * bytesPerSnp_);
    }
    return buffer.data();
  }

 private:
  std::vector<const std::uint8_t*> snps_;
  std::int64_t bytesPerSnp_;
};

std::string Plural(std::int64_t count, const std::string& what) { return std::to_string(count) + " " + what; }

}  // namespace

VcfDatasetReader::VcfDatasetReader(VcfInput input, int threads, InputFilters filters,
                                   std::optional<StrataColumn> strata)
    : input_(std::move(input)), threads_(threads < 1 ? 1 : threads), filters_(std::move(filters)),
      strata_(std::move(strata)) {}

// Entry s belongs to fileset_.markers[s], because ReadShape appends the markers in the same order
// of pieces. The pointers hold until scan_ is changed.
std::vector<const std::uint8_t*> VcfDatasetReader::SnpBytes() const {
  std::vector<const std::uint8_t*> snpBytes;
  snpBytes.reserve(fileset_.markers.size());
  for (const VcfPiece& piece : scan_.pieces) {
    for (std::size_t s = 0; s < piece.markers.size(); ++s) {
      snpBytes.push_back(piece.packed.data() + s * static_cast<std::size_t>(scan_.bytesPerSnp));
    }
  }
  return snpBytes;
}

// Appends one sample per name in header order, the left-out ones too, since a sample's place in
// the list is also its place in the packed bytes.
void VcfDatasetReader::MatchSamples(const std::vector<std::string>& names) {
  const PhenotypeGroups groups = ReadPhenotypeColumn(input_.pheno, input_.coding);
  const auto byIid = ByIid(groups);
  for (const std::string& name : names) {
    PlinkSample sample;
    // Serves only as a flag. An absent sample and a listed one without a usable phenotype both
    // have kLeftOutGroup, and this pointer tells them apart for the two counts below.
    const auto* found = static_cast<const std::int32_t*>(nullptr);
    std::int32_t group = kLeftOutGroup;
    if (input_.idDelimiter != 0) {
      const std::size_t at = name.find(input_.idDelimiter);
      if (at == std::string::npos) {
        ThrowFileError(input_.path, "sample name '" + name + "' holds no '" + std::string(1, input_.idDelimiter) +
                                        "' to split into FID and IID (--id-delim)");
      }
      // Only the first delimiter splits: with '_', "F1_S_1" gives FID F1 and IID S_1.
      sample.fid = name.substr(0, at);
      sample.iid = name.substr(at + 1);
      if (const std::int32_t* listed = groups.Find(sample.fid, sample.iid)) {
        group = *listed;
        found = &group;
      }
    } else {
      sample.iid = name;
      const auto listed = byIid.find(name);
      if (listed != byIid.end()) {
        if (listed->second.times > 1) {
          ThrowFileError(input_.pheno.path, "IID '" + name + "' is listed under " + std::to_string(listed->second.times) +
                                                " FIDs; VCF samples are matched by IID (or give --id-delim)");
        }
        sample.fid = listed->second.fid;
        group = listed->second.group;
        found = &group;
      }
    }
    if (found == nullptr) {
      ++fileset_.excluded.absentFromPheno;
    } else if (group == kLeftOutGroup) {
      ++fileset_.excluded.missingInPheno;
    }
    sample.group = group;
    fileset_.samples.push_back(std::move(sample));
  }
  // Cases and controls are numbered separately from 0: the groups case, control, left out, case
  // get the indexes 0, 0, none, 1. The group constants serve as indexes here, so they must be 0
  // and 1.
  std::int32_t count[2] = {0, 0};
  for (PlinkSample& sample : fileset_.samples) {
    if (sample.group != kLeftOutGroup) sample.indexInGroup = count[sample.group]++;
  }
  const std::string leftOut = std::to_string(fileset_.excluded.total()) + " of " + std::to_string(names.size()) +
                              " samples of " + input_.path + " left out" +
                              (fileset_.excluded.missingInPheno > 0 ? OtherCodingHint(input_.coding) : "");
  // Tested first, so that a match that failed altogether is not reported as a mere lack of cases.
  if (count[kCaseGroup] + count[kControlGroup] == 0) {
    ThrowFileError(input_.pheno.path, "no sample left after matching the samples of " + input_.path + "; " + leftOut);
  }
  if (count[kCaseGroup] == 0) {
    ThrowFileError(input_.pheno.path, std::string("no case (phenotype ") + CaseValue(input_.coding) + ") left; " + leftOut);
  }
  if (count[kControlGroup] == 0) {
    ThrowFileError(input_.pheno.path,
                   std::string("no control (phenotype ") + ControlValue(input_.coding) + ") left; " + leftOut);
  }
  fileset_.ncase = count[kCaseGroup];
  fileset_.nctrl = count[kControlGroup];
}

// Needs the markers and the scan's pieces, so it runs after both are filled.
void VcfDatasetReader::AddNotices() {
  const std::string leftOut = LeftOutSamplesLine(fileset_, input_.pheno);
  if (!leftOut.empty()) notices_.push_back(leftOut);
  VcfCounts counts;
  for (const VcfPiece& piece : scan_.pieces) counts.Add(piece.counts);
  std::string records = input_.path + ": " + Plural(static_cast<std::int64_t>(fileset_.markers.size()), "records taken as SNPs");
  if (counts.skipped() > 0) {
    records += "; skipped " + std::to_string(counts.skipped()) + ": " +
               Plural(counts.multiAllelic, "with more than one ALT allele") + ", " +
               Plural(counts.noAlt, "with ALT '.', '*' or a symbolic allele") + ", " +
               Plural(counts.noField, std::string("without ") + CallFieldTag(input_.calls));
  }
  notices_.push_back(records + " (FILTER is not applied)");
  // These counts cover each sample of the header, those left out of the groups included, since the
  // parser knows nothing of groups.
  if (counts.noCall + counts.halfCall + counts.notDiploid + counts.uncertain > 0) {
    std::string calls = input_.path + ": calls taken as missing: " + Plural(counts.noCall, "no call") + ", " +
                        Plural(counts.halfCall, "half calls") + ", " + Plural(counts.notDiploid, "haploid or polyploid");
    // Only DS and GP calls can be uncertain, so GT input does not show that count.
    if (input_.calls != CallField::kGenotype) {
      char threshold[32];
      std::snprintf(threshold, sizeof threshold, "%g", input_.hardCallThreshold);
      calls += ", " + Plural(counts.uncertain, std::string("beyond the hard-call threshold ") + threshold);
    }
    notices_.push_back(calls);
  }
}

// The header and the samples are checked before the scan, so that a wrong table or field ends the
// run before the records are read.
Dataset VcfDatasetReader::ReadShape(RunLog& log) {
  const RunClockReading start = ReadRunClock();
  log.ScanningFile(1, input_.path);
  // The scan takes every record at once (the load decodes what it took): a file rewritten
  // or replaced meanwhile would mix records of both versions, so it ends the run with the
  // other readers' line.
  const std::optional<FileStamp> scanned = StampOfPath(input_.path);
  VcfFile file(input_.path);
  CheckCallFieldDefined(file, input_.calls);
  const std::vector<std::string> names = file.SampleNames();
  if (names.empty()) ThrowFileError(input_.path, "no sample in the header");
  MatchSamples(names);
  // The decoding of the packed calls checks the groups against the samples.
  fileset_.bedPath = fileset_.bimPath = fileset_.famPath = input_.path;
  scan_ = ScanVcf(file, input_, threads_);
  // A file whose stamp could not be taken at the start is refused as well, since nothing could
  // then show that it stayed the same.
  if (!scanned || StampOfPath(input_.path) != scanned) ThrowFileChanged(input_.path, PlinkFileNaming());
  fileset_.bytesPerSnp = scan_.bytesPerSnp;
  const std::int64_t snps = scan_.snps();
  if (snps == 0) ThrowFileError(input_.path, "no SNP record (every record was skipped)");
  // SNP numbers are 32-bit in the filters' list and in StoreSnp.
  if (snps > std::numeric_limits<std::int32_t>::max()) ThrowFileError(input_.path, "more than 2147483647 SNP records");
  fileset_.markers.reserve(static_cast<std::size_t>(snps));
  for (const VcfPiece& piece : scan_.pieces) {
    fileset_.markers.insert(fileset_.markers.end(), piece.markers.begin(), piece.markers.end());
  }
  // Runs after the markers are in place, as SnpBytes and the filters go by them.
  if (filters_.any() || strata_) {
    filtered_ = ApplyInputFilters(filters_, strata_, fileset_, ScannedCalls(SnpBytes(), scan_.bytesPerSnp), threads_);
  }
  log.ScanSeconds(SecondsBetween(start, ReadRunClock()));

  Dataset dataset = DatasetOfFileset(fileset_, filtered_.snps);
  dataset.files.push_back({input_.path, FileBytes(input_.path)});
  dataset.files.push_back({input_.pheno.path, FileBytes(input_.pheno.path)});
  if (strata_) {
    dataset.files.push_back({strata_->path, FileBytes(strata_->path)});
    if (dataset.stratified()) dataset.strataColumn = strata_->name;
    // Added before AddNotices, so these lines come first in the log.
    for (std::string& line : StrataLines(dataset, *strata_)) notices_.push_back(std::move(line));
  }
  log.SampleRows(dataset.n);
  log.TotalSnps(dataset.p);
  AddNotices();
  for (const std::string& line : notices_) log.Notice(line);
  dataset.leftOutNotices = notices_;
  AddFilterSteps(dataset, filters_, filtered_, log);
  log.Census(dataset.n, dataset.ncase, dataset.nctrl);
  log.PlaneWords(dataset.nLongIntcase(), dataset.nLongIntctrl());
  return dataset;
}

// Calls StoreSnp from several threads at once and in no fixed order, though each SNP number is
// stored once; the sink must allow for that.
void VcfDatasetReader::Load(GenotypeSink& sink, RunLog& log) {
  const RunClockReading start = ReadRunClock();
  log.LoadingFile(1, input_.path);
  const DecodeLayout layout = MakeDecodeLayout(fileset_.samples);
  const std::vector<const std::uint8_t*> snpBytes = SnpBytes();
  const std::vector<std::int32_t>& rows = filtered_.snps;
  const auto snps = static_cast<std::int64_t>(rows.empty() ? snpBytes.size() : rows.size());
  constexpr std::int64_t kSnpsPerTask = 256;
  // The task count rounds up: 600 SNPs make 3 tasks, the last with 88. Each task has its own
  // planes, reused from SNP to SNP and shared with no other thread.
  ParallelFor(threads_, (snps + kSnpsPerTask - 1) / kSnpsPerTask, [&](std::int64_t task) {
    const SnpDecodePlanes planes(layout);
    for (std::int64_t s = task * kSnpsPerTask; s < std::min(snps, (task + 1) * kSnpsPerTask); ++s) {
      // The sink numbers the SNPs without gaps while row is the place in the scan: with rows {4,
      // 9}, the scan's SNP 9 is stored as SNP 1.
      const std::size_t row = rows.empty() ? static_cast<std::size_t>(s) : static_cast<std::size_t>(rows[static_cast<std::size_t>(s)]);
      DecodeBedSnp(snpBytes[row], layout, planes.targets());
      sink.StoreSnp(static_cast<std::int32_t>(s), planes.calls());
    }
  });
  log.LoadSeconds(SecondsBetween(start, ReadRunClock()));
}

}  // namespace pairscreen
