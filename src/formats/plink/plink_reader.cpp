/*
 * Reads a PLINK fileset in two steps: ReadShape opens it, applies the filters and describes the
 * data set, then Load decodes the .bed into a sink. ReadShape ends by keeping only the names, the
 * decode layout and the row mapping that Load needs, and frees the full sample and marker lists,
 * so it must run first. Load splits the kept SNPs into tasks that read, check, decode and store on
 * several threads. Along the way it watches for signs that the .fam and .bed disagree on the
 * samples: calls in the padding stop the run, and samples that look invented are reported.
 */
#include "formats/plink/plink_reader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/genotype_sink.h"
#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "formats/shown_text.h"
#include "formats/plink/bed_decode.h"
#include "formats/plink/fileset_dataset.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

// SNPs read and decoded together by one task: one pread of about a megabyte or less.
std::int64_t SnpsPerTask(std::int64_t bytesPerSnp) {
  // 10,000 samples take 2,500 bytes a SNP, so a task gets 1048576 / 2500 = 419 SNPs. The lower
  // bound keeps a task from being empty when one SNP exceeds a megabyte; the upper one limits
  // tasks when there are few samples.
  return std::clamp<std::int64_t>((std::int64_t{1} << 20) / std::max<std::int64_t>(bytesPerSnp, 1), 1, 4096);
}


void LowerTo(std::atomic<std::int64_t>& value, std::int64_t candidate) {
  std::int64_t seen = value.load();
  // A failed exchange reloads seen, so the loop ends either with the candidate stored or with
  // another thread's value that is as low or lower.
  while (candidate < seen && !value.compare_exchange_weak(seen, candidate)) {
  }
}

// Calls in the padding after the last sample are the calls of samples the .fam does not
// list: the .bed has the same size for up to three samples more.
// `row`: the SNP's row in the .bed, one the filters left.
[[noreturn]] void ThrowPaddingCalls(const PlinkFileset& fileset, const FilesetNames& names,
                                    const std::vector<std::int32_t>& rows, std::int64_t row) {
  // The names cover only the SNPs kept, so a .bed row must be turned into its position among them.
  // With rows 4, 9 and 12 kept, row 9 is SNP 1. The search relies on rows being in ascending
  // order.
  const std::int64_t snp = rows.empty() ? row : std::lower_bound(rows.begin(), rows.end(), row) - rows.begin();
  ThrowFileError(fileset.bedPath,
                 "SNP " + std::to_string(row + 1) + " (" + Quoted(names.snps.Label(static_cast<std::int32_t>(snp)).id) +
                     ") has calls in the padding after the last of the " + std::to_string(names.rowOfFamSample.size()) +
                     " samples of " + fileset.famPath + ": the .fam likely lists fewer samples than the .bed holds");
}

// The samples that carry two copies of the first allele at every SNP, as a .fam longer
// than the .bed's samples makes its extra samples read: the bytes cannot show it, the log
// can. Each task ANDs its SNPs' genotype-0 planes, then into the whole.
class FirstAlleleEverywhere {
 public:
  static constexpr int kSnpsBetweenChecks = 16;

  explicit FirstAlleleEverywhere(const DecodeLayout& layout) : layout_(layout) {
    // All ones is the neutral start for AND. Bits beyond the last sample may stay set, which does
    // no harm because Notice tests only the bits of real samples.
    for (int k = 0; k < 2; ++k) everywhere_[k].assign(static_cast<std::size_t>(layout.words[k]), ~Word{0});
  }

  struct Part {
    std::vector<Word> planes[2];
    // In real data every sample has another call within a few SNPs: once none is left,
    // the task's later SNPs cost nothing here.
    bool noneLeft = false;
    int sinceCheck = 0;
    void Add(const SnpCallPlanes& calls) {
      if (noneLeft) return;
      for (int k = 0; k < 2; ++k) {
        // A sample's bit survives only while each SNP so far shows it with two copies of the first
        // allele; a missing call clears it as another genotype does.
        for (std::size_t w = 0; w < planes[k].size(); ++w) planes[k][w] &= calls.genotype[0][k][w];
      }
      // Scanning the planes for a set bit costs about as much as the AND itself, so it is done
      // after every 16th SNP rather than after each one.
      if (++sinceCheck < kSnpsBetweenChecks) return;
      sinceCheck = 0;
      noneLeft = true;
      for (int k = 0; k < 2; ++k) {
        for (const Word word : planes[k]) noneLeft = noneLeft && word == 0;
      }
    }
  };

  Part StartPart() const {
    Part part;
    for (int k = 0; k < 2; ++k) part.planes[k].assign(static_cast<std::size_t>(layout_.words[k]), ~Word{0});
    return part;
  }

  void Finish(const Part& part) {
    // Tasks finish in any order on different threads; the lock protects the shared planes, and AND
    // gives the same result whatever the order.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (int k = 0; k < 2; ++k) {
      for (std::size_t w = 0; w < everywhere_[k].size(); ++w) everywhere_[k][w] &= part.planes[k][w];
    }
  }

  // "N samples ... at every SNP": empty when none is.
  std::string Notice(const PlinkFileset& fileset, const FilesetNames& names) const {
    std::int64_t found = 0;
    std::int32_t firstFound = -1;
    for (const std::int32_t row : names.rowOfFamSample) {
      // -1 marks a sample left out of the analysis, which has no bit in the planes. The walk is in
      // .fam order, so the first one found is the first in the .fam.
      if (row < 0) continue;
      // Rows number the cases first and then the controls. With 100 cases, row 170 is control 70,
      // found at bit 6 of word 1 in the control planes.
      const int group = row < layout_.count[kCaseGroup] ? kCaseGroup : kControlGroup;
      const std::size_t i = static_cast<std::size_t>(group == kCaseGroup ? row : row - layout_.count[kCaseGroup]);
      if (((everywhere_[group][i / 64] >> (i % 64)) & 1) == 0) continue;
      if (found++ == 0) firstFound = row;
    }
    // The threshold uses the SNPs of the input, not those the filters kept.
    if (found == 0 || names.inputSnps < kFewestSnpsForTheNotice) return {};
    const SampleName first = names.samples[static_cast<std::size_t>(firstFound)];
    return std::to_string(found) + " sample" + (found > 1 ? "s" : "") + " (the first " +
           Quoted(first.fid + " " + first.iid) + ") carr" + (found > 1 ? "y" : "ies") +
           " two copies of the first allele at every SNP of " + fileset.bedPath +
           ", as samples listed in the .fam beyond those the .bed holds read";
  }

 private:
  // With fewer SNPs, a real sample may well be so.
  static constexpr std::int64_t kFewestSnpsForTheNotice = 20;

  // Held by reference, so the layout must outlive this object.
  const DecodeLayout& layout_;
  std::vector<Word> everywhere_[2];
  std::mutex mutex_;
};

// The .bed's packed calls, as the filters read them.
class BedCalls final : public PackedCalls {
 public:
  explicit BedCalls(const PlinkFileset& fileset) : bed_(OpenBedReader(fileset)) {}
  std::int64_t snps() const override { return bed_.snps(); }
  std::int64_t bytesPerSnp() const override { return bed_.bytesPerSnp(); }
  const std::uint8_t* Read(std::int64_t first, std::int64_t end, std::vector<std::uint8_t>& buffer) const override {
    // The buffer is the caller's, so threads can read at the same time through one BedCalls as
    // long as each brings its own.
    buffer.resize(static_cast<std::size_t>((end - first) * bed_.bytesPerSnp()));
    bed_.ReadSnps(first, end, buffer.data());
    return buffer.data();
  }

 private:
  BedReader bed_;
};

}  // namespace

std::vector<std::string> StrataLines(const Dataset& dataset, const StrataColumn& column) {
  if (!dataset.stratified()) return {};
  std::vector<std::string> lines;
  const std::vector<StratumSize> sizes = StratumSizes(dataset);
  std::string line = "stratified screen by " + column.name + " of " + column.path + ": " +
                     std::to_string(sizes.size()) + (sizes.size() == 1 ? " stratum" : " strata");
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    line += (k == 0 ? ": " : ", ") + dataset.strataNames[k] + " (" + std::to_string(sizes[k].ncase) + " cases, " +
            std::to_string(sizes[k].nctrl) + " controls)";
  }
  lines.push_back(line);
  if (sizes.size() == 1) {
    lines.push_back("one stratum only (" + dataset.strataNames[0] + "): the statistics are those of a plain screen");
  }
  // Only strata lacking cases or controls get a line of their own. The test for an empty stratum
  // comes first, since such a stratum would otherwise be reported as having no case.
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (sizes[k].ncase > 0 && sizes[k].nctrl > 0) continue;
    const bool empty = sizes[k].ncase == 0 && sizes[k].nctrl == 0;
    lines.push_back("stratum " + dataset.strataNames[k] + " has " +
                    (empty ? std::string("no sample left after the filters") : sizes[k].ncase == 0 ? "no case" : "no control") +
                    ": it adds 0 with 0 degrees of freedom to every test");
  }
  return lines;
}

std::string LeftOutSamplesLine(const PlinkFileset& fileset, const std::optional<PhenotypeColumn>& pheno,
                               const std::optional<StrataColumn>& strata) {
  const SampleExclusions& out = fileset.excluded;
  if (out.total() == 0) return {};
  std::string line = "left out " + std::to_string(out.total()) + " of " + std::to_string(fileset.samples.size()) +
                     " samples:";
  // The first reason follows the colon after a space and each later one after a comma, whichever
  // reasons occur: "left out 5 of 100 samples: 3 absent from P, 2 with a missing value of N in P".
  std::string sep = " ";
  if (out.missingInFam > 0) {
    line += sep + std::to_string(out.missingInFam) + " with a missing phenotype in " + fileset.famPath;
    sep = ", ";
  }
  if (out.absentFromPheno > 0) {
    line += sep + std::to_string(out.absentFromPheno) + " absent from " + (pheno ? pheno->path : "the phenotype file");
    sep = ", ";
  }
  if (out.missingInPheno > 0) {
    line += sep + std::to_string(out.missingInPheno) + " with a missing value of " + (pheno ? pheno->name : "the phenotype") +
            " in " + (pheno ? pheno->path : "the phenotype file");
    sep = ", ";
  }
  if (out.absentFromStrata > 0) {
    line += sep + std::to_string(out.absentFromStrata) + " absent from " + (strata ? strata->path : "the strata file");
    sep = ", ";
  }
  if (out.missingStratum > 0) {
    line += sep + std::to_string(out.missingStratum) + " with a missing stratum " + (strata ? strata->name : "") +
            " in " + (strata ? strata->path : "the strata file");
  }
  return line;
}

// A thread count below 1 is taken as 1.
PlinkDatasetReader::PlinkDatasetReader(std::string prefix, std::optional<PhenotypeColumn> pheno, int threads,
                                       PhenotypeCoding coding, InputFilters filters, std::optional<StrataColumn> strata)
    : prefix_(std::move(prefix)),
      pheno_(std::move(pheno)),
      coding_(coding),
      strata_(std::move(strata)),
      threads_(threads < 1 ? 1 : threads),
      filters_(std::move(filters)) {}

Dataset PlinkDatasetReader::ReadShape(RunLog& log) {
  const RunClockReading start = ReadRunClock();
  log.ScanningFile(1, prefix_ + ".fam");
  log.ScanningFile(2, prefix_ + ".bim");
  fileset_ = OpenPlinkFileset(prefix_, pheno_, coding_, strata_);
  // The filters read the packed calls straight from the .bed, before any decoding. Without
  // filters, filtered_.snps stays empty, which Load takes to mean every SNP.
  if (filters_.any()) filtered_ = ApplyInputFilters(filters_, fileset_, BedCalls(fileset_), threads_);
  log.ScanSeconds(SecondsBetween(start, ReadRunClock()));
  Dataset dataset = DatasetOfFileset(fileset_, filtered_.snps);
  for (const std::string* path : {&fileset_.bedPath, &fileset_.bimPath, &fileset_.famPath}) {
    dataset.files.push_back({*path, FileBytes(*path)});
  }
  if (pheno_) dataset.files.push_back({pheno_->path, FileBytes(pheno_->path)});
  if (strata_) dataset.files.push_back({strata_->path, FileBytes(strata_->path)});
  if (strata_ && dataset.stratified()) dataset.strataColumn = strata_->name;
  log.SampleRows(dataset.n);
  log.TotalSnps(dataset.p);
  // Needs the full sample list for its total, so it has to come before KeepNamesOnce.
  const std::string leftOut = LeftOutSamplesLine(fileset_, pheno_, strata_);
  if (!leftOut.empty()) {
    log.Notice(leftOut);
    // Each notice goes to the log and also into the data set, so that it stays available after the
    // log has been written.
    dataset.leftOutNotices.push_back(leftOut);
  }
  AddFilterSteps(dataset, filters_, filtered_, log);
  for (const std::string& line : strata_ ? StrataLines(dataset, *strata_) : std::vector<std::string>{}) {
    log.Notice(line);
    dataset.leftOutNotices.push_back(line);
  }
  log.Census(dataset.n, dataset.ncase, dataset.nctrl);
  log.PlaneWords(dataset.nLongIntcase(), dataset.nLongIntctrl());
  // Must stay last: it empties the sample and marker lists that the steps above read.
  KeepNamesOnce(dataset);
  return dataset;
}

std::vector<std::string> PlinkDatasetReader::LoadNotices() const {
  if (firstAlleleLine_.empty()) return {};
  return {firstAlleleLine_};
}

void PlinkDatasetReader::KeepNamesOnce(const Dataset& dataset) {
  // The layout and the SNP count are taken from the lists that this method frees at its end.
  layout_ = MakeDecodeLayout(fileset_.samples);
  names_.snps = dataset.snps;
  names_.inputSnps = static_cast<std::int64_t>(fileset_.markers.size());
  names_.samples = dataset.samples;
  names_.rowOfFamSample.reserve(fileset_.samples.size());
  for (const PlinkSample& sample : fileset_.samples) {
    const bool analysed = sample.group != kLeftOutGroup;
    // Gives each .fam sample its row in the data set, cases first: with 100 cases, the control
    // with index 30 gets row 130. Samples left out keep an entry of -1, so the vector's size is
    // still the number of samples in the .fam.
    names_.rowOfFamSample.push_back(!analysed ? -1
                                    : sample.group == kCaseGroup ? sample.indexInGroup
                                                                 : fileset_.ncase + sample.indexInGroup);
  }
  // Assigning a new vector releases the memory, whereas clear() would keep the capacity.
  fileset_.samples = std::vector<PlinkSample>();
  fileset_.markers = std::vector<PlinkMarker>();
}

void PlinkDatasetReader::Load(GenotypeSink& sink, RunLog& log) {
  const RunClockReading start = ReadRunClock();
  log.LoadingFile(1, fileset_.bedPath);
  const std::int64_t inputSnps = names_.inputSnps;
  // The markers are gone by now, so the count saved earlier is passed in. It is the count of the
  // whole .bim, since the filters do not change the .bed's size.
  const BedReader bed = OpenBedReader(fileset_, inputSnps);
  const DecodeLayout& layout = layout_;
  const std::vector<std::int32_t>& rows = filtered_.snps;
  const std::int64_t snps = rows.empty() ? inputSnps : static_cast<std::int64_t>(rows.size());
  const std::int64_t perTask = SnpsPerTask(bed.bytesPerSnp());
  // Rounds up so that a short last task takes the rest: 1,000 SNPs at 419 a task make 3 tasks, the
  // last with 162.
  const std::int64_t tasks = (snps + perTask - 1) / perTask;
  // Starts one past the last row, which stands for "none found"; any real row is lower.
  std::atomic<std::int64_t> firstPaddingSnp{inputSnps};  // an input row
  FirstAlleleEverywhere firstAllele(layout);
  ParallelFor(threads_, tasks, [&](std::int64_t task) {
    const std::int64_t first = task * perTask;
    const std::int64_t end = std::min(snps, first + perTask);
    std::vector<std::uint8_t> bytes;
    const SnpDecodePlanes planes(layout);
    FirstAlleleEverywhere::Part part = firstAllele.StartPart();
    bool refused = false;
    // snp is the number a SNP has in the data set and row its place in the .bed; the two differ
    // once filters have dropped SNPs. Each run covers count neighbouring rows, so one read fetches
    // them all.
    ForEachRowRun(rows, first, end, perTask, [&](std::int64_t snp, std::int64_t row, std::int64_t count) {
      // Only rows above the lowest one found so far are skipped. Lower rows are still checked, so
      // the error names the same SNP however the threads are timed. A stale value from the relaxed
      // load costs some extra work and nothing more.
      if (refused || row > firstPaddingSnp.load(std::memory_order_relaxed)) return;  // the run is refused anyway
      bytes.resize(static_cast<std::size_t>(count * bed.bytesPerSnp()));
      bed.ReadSnps(row, row + count, bytes.data());
      for (std::int64_t k = 0; k < count; ++k) {
        const std::uint8_t* snpBytes = bytes.data() + k * bed.bytesPerSnp();
        // Tested before the SNP is decoded, as the decoded planes have no place for samples the
        // .fam does not list. Ten samples fill 20 of the 24 bits in three bytes, so the last 4
        // bits must hold no calls.
        if (HasPaddingCalls(snpBytes, layout)) {
          LowerTo(firstPaddingSnp, row + k);
          refused = true;
          return;
        }
        DecodeBedSnp(snpBytes, layout, planes.targets());
        part.Add(planes.calls());
        // The planes are reused for the next SNP, so the sink must be done with them when it
        // returns. It is also called from several threads at once, each with different SNP
        // numbers.
        sink.StoreSnp(static_cast<std::int32_t>(snp + k), planes.calls());
      }
    });
    if (!refused) firstAllele.Finish(part);
  });
  // Exceptions wait until all tasks have ended, because only then is the lowest row with padding
  // calls known.
  if (firstPaddingSnp.load() < inputSnps) ThrowPaddingCalls(fileset_, names_, rows, firstPaddingSnp.load());
  // Catches a .bed that was altered during the load, after the last read so that every byte used
  // is covered.
  bed.CheckUnchanged();
  // Kept in a member as well as logged, since LoadNotices hands it out after the load.
  firstAlleleLine_ = firstAllele.Notice(fileset_, names_);
  if (!firstAlleleLine_.empty()) log.Notice(firstAlleleLine_);
  log.LoadSeconds(SecondsBetween(start, ReadRunClock()));
}

}  // namespace pairscreen
