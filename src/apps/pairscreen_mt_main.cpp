// pairscreen-mt: the same screen as pairscreen, with the same console log and the same
// files byte for byte, on every processor the process may use; with --out, named tables
// with p-values and a run log beside them.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "apps/mt_options.h"
#include "core/replaced_file.h"
#include "core/run_error.h"
#include "exec/core_binding.h"
#include "exec/parallel_for.h"
#include "exec/rank_group.h"
#include "formats/plink/plink_reader.h"
#include "formats/text/text_readers.h"
#include "report/console_log.h"
#include "report/run_log_file.h"
#include "report/sparse_progress_log.h"
#include "formats/plink/plink_fileset.h"
#include "report/page/report_page.h"
#include "report/tables.h"
#include "run/follow_up.h"
#include "run/report_page_input.h"
#include "run/run_sequence.h"
#include "run/screen_share.h"
#include "run/shard_merge.h"
#include "screen/fast/pair_kernels.h"

namespace pairscreen {
namespace {

// Seconds of each phase, for the run log.
class PhaseTimer final : public PhaseObserver {
 public:
  void Started(Phase phase) override { start_[static_cast<int>(phase)] = Clock::now(); }
  void Finished(Phase phase) override {
    const int i = static_cast<int>(phase);
    seconds[i] = std::chrono::duration<double>(Clock::now() - start_[i]).count();
  }
  std::array<double, kPhaseCount> seconds{};

 private:
  using Clock = std::chrono::steady_clock;
  std::array<Clock::time_point, kPhaseCount> start_{};
};

// Tested pairs sampled for the QQ plot of the report page.
constexpr double kQqSamplePairs = 1e6;

RecordRule RuleOf(const MtOptions& options) {
  RecordRule rule;
  if (options.partialThreshold) rule.partialThreshold = *options.partialThreshold;
  if (options.fullThreshold) rule.fullThreshold = *options.fullThreshold;
  if (options.marginalGate) rule.marginalGate = *options.marginalGate;
  if (options.pThreshold) rule.pThreshold = *options.pThreshold;
  return rule;
}

// Fails before anything is written when the tables could not be created beside PREFIX.
void CheckTablesCanBeWritten(const std::string& prefix) {
  ReplacedFile probe(prefix + ".log");
}

std::string Figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return std::isnan(value) ? std::string("NA") : std::string(text);
}

// The log's lines on the inflation of the tests and on the follow-up.
void AddLogLines(RunDescription& run, const RunOutcome& outcome, const FollowUpResults* followUp) {
  const InflationFactors lambda = RunInflation(outcome);
  run.extraLines.push_back("genomic inflation lambda, marginal test (all SNPs): " + Figure(lambda.marginal));
  if (!outcome.sampledLogPFull.empty()) {
    run.extraLines.push_back("genomic inflation lambda, full test (sample of " +
                             std::to_string(outcome.sampledLogPFull.size()) + " tested pairs): " + Figure(lambda.full));
  }
  if (followUp != nullptr) {
    std::string names;
    for (const std::string& name : followUp->covariates) names += (names.empty() ? "" : ",") + name;
    run.extraLines.push_back("covariate file: " + followUp->covariateFile +
                             (names.empty() ? std::string(" (no covariates)") : " (covariates " + names + ")"));
    run.extraLines.push_back("follow-up samples fitted: " + std::to_string(followUp->samplesFitted) + " (" +
                             std::to_string(followUp->absentFromFile) + " absent from the covariate file, " +
                             std::to_string(followUp->missingValue) + " with a missing covariate)");
    run.extraLines.push_back("pairs followed up: " + std::to_string(followUp->recorded.size()) + " recorded, " +
                             std::to_string(followUp->beyond.size()) + " beyond the records" +
                             (followUp->top.empty() ? std::string() : ", " + std::to_string(followUp->top.size()) + " top pairs"));
  }
}

// Writes every table under a temporary name, then renames them all into place.
void WriteTables(const MtOptions& options, RunDescription run, const RecordRule& rule,
                 const RunOutcome& outcome, const FollowUpResults* followUp) {
  ReplacedFile pairs(options.out + ".pairs.tsv");
  WritePairTable(pairs.out(), outcome, followUp != nullptr ? &followUp->recorded : nullptr);
  std::unique_ptr<ReplacedFile> beyond;
  if (followUp != nullptr) {
    beyond = std::make_unique<ReplacedFile>(options.out + ".followup.tsv");
    WriteFollowUpTable(beyond->out(), outcome, followUp->beyond);
  }
  std::unique_ptr<ReplacedFile> page;
  if (options.report) {
    page = std::make_unique<ReplacedFile>(options.out + ".report.html");
    const auto start = std::chrono::steady_clock::now();
    try {
      const std::string html = RenderReportPage(MakeReportInput(options.out, run, rule, outcome));
      page->out().PrintRaw(html.data(), html.size());
    } catch (const ReportPageError& error) {
      throw RunError(error.what());
    }
    run.laterPhases.emplace_back("report page",
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ReplacedFile snps(options.out + ".snps.tsv");
  WriteSnpTable(snps.out(), outcome, rule);
  std::unique_ptr<ReplacedFile> top;
  if (options.top > 0) {
    top = std::make_unique<ReplacedFile>(options.out + ".top.tsv");
    WriteTopTable(top->out(), outcome, followUp != nullptr ? &followUp->top : nullptr);
  }
  ReplacedFile log(options.out + ".log");
  WriteRunLogFile(log.out(), run, rule, outcome);
  // Every file complete: the specified files and the tables replace the old ones together.
  if (outcome.pendingResults) outcome.pendingResults->Commit();
  pairs.Commit();
  if (beyond) beyond->Commit();
  snps.Commit();
  if (top) top->Commit();
  if (page) page->Commit();
  log.Commit();
}

// The run log's first notes: the samples the PLINK reader left out, if any.
std::vector<std::string> LeadingLogLines(const DatasetReader& reader) {
  const auto* plink = dynamic_cast<const PlinkDatasetReader*>(&reader);
  if (plink == nullptr || plink->leftOutLine().empty()) return {};
  return {plink->leftOutLine()};
}

// The covariate follow-up of a run's hits, timed for the run log.
struct TimedFollowUp {
  std::unique_ptr<FollowUpResults> results;
  double seconds = 0;
};

TimedFollowUp FollowUpHits(const RunOutcome& outcome, const PlinkFileset& fileset, const std::string& covariateFile,
                           const std::vector<std::string>& covariateNames, int threads) {
  const auto start = std::chrono::steady_clock::now();
  TimedFollowUp followUp;
  followUp.results =
      std::make_unique<FollowUpResults>(FollowUpPairs(outcome, fileset, covariateFile, covariateNames, threads));
  followUp.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return followUp;
}

// The run log's lines of the outcome and of the follow-up, if there was one.
void AddRunLogLines(RunDescription& run, const RunOutcome& outcome, const TimedFollowUp& followUp) {
  AddLogLines(run, outcome, followUp.results.get());
  if (followUp.results) run.laterPhases.emplace_back("follow-up", followUp.seconds);
}

// A merge's first notes: which shards it merged, and the run they were screened by.
std::vector<std::string> MergeLogLines(const MergedRun& merged) {
  std::string names;
  for (const std::string& file : merged.shardFiles) names += (names.empty() ? "" : ", ") + file;
  return {"merge of " + std::to_string(merged.shardFiles.size()) + " shards: " + names,
          "shards' command line: " + merged.run.commandLine};
}

// A resumed whole run tells how many tiles its checkpoint gave (this rank's, under MPI).
void NoteResumedTiles(const MtOptions& options, const ScreenShare* share) {
  if (options.quiet || options.checkpoint.empty() || share == nullptr || share->tilesRestored() == 0) return;
  const std::int64_t restored = share->tilesRestored();
  std::fprintf(stderr, "resumed from %s: %lld of %lld tiles from the checkpoint%s\n", options.checkpoint.c_str(),
               static_cast<long long>(restored), static_cast<long long>(restored + share->tilesScreened()),
               CurrentRankGroup().size() > 1 ? (" (rank " + std::to_string(CurrentRankGroup().rank()) + ")").c_str() : "");
}

// --merge PREFIX: the files of one whole run from its shards.
int Merge(const MtOptions& options) {
  ConsoleRunLog console;
  SparseProgressLog log(console, false);
  const int threads = AvailableProcessors();
  // The follow-up's inputs are read and checked before the merge prints or writes.
  std::unique_ptr<PlinkDatasetReader> reader;
  MergedRun merged = MergeShards(options.merge, log, [&](MergedRun& m) {
    log.Thin(m.outcome.dataset.snps.named());
    if (m.run.writeTables && !m.run.followUp.covariateFile.empty()) reader = ReloadForFollowUp(m, threads);
  });
  if (!merged.run.writeTables) {
    if (merged.outcome.pendingResults) merged.outcome.pendingResults->Commit();
    return 0;
  }
  TimedFollowUp followUp;
  if (reader) {
    const ShardFollowUp& request = merged.run.followUp;
    followUp = FollowUpHits(merged.outcome, reader->fileset(), request.covariateFile, request.covariateNames, threads);
  }
  MtOptions tables = options;
  tables.out = options.merge;
  tables.top = static_cast<std::int64_t>(merged.run.topPairs);
  tables.report = merged.run.samplePairs > 0;
  RunDescription run;
  run.version = PAIRSCREEN_VERSION;
  run.commandLine = options.commandLine;
  run.kernel = merged.run.kernel;
  run.threads = merged.run.threads;
  run.phaseSeconds = merged.run.phaseSeconds;
  run.extraLines = MergeLogLines(merged);
  run.extraLines.insert(run.extraLines.end(), merged.run.leadingLogLines.begin(), merged.run.leadingLogLines.end());
  AddRunLogLines(run, merged.outcome, followUp);
  WriteTables(tables, run, merged.run.rule, merged.outcome, followUp.results.get());
  return 0;
}

// Without --bfile the input is the text data set that filenamelist.txt lists; a directory
// without the list is more likely a run that forgot its input option than a broken data set.
void CheckSomeInputIsGiven(const MtOptions& options) {
  struct stat status;
  if (!options.bfile.empty() || ::lstat("filenamelist.txt", &status) == 0 || errno != ENOENT) return;
  throw RunError(
      "no input: there is no filenamelist.txt in the working directory; give --bfile PREFIX "
      "(a PLINK fileset PREFIX.bed, .bim, .fam) or run where filenamelist.txt lists the text data files");
}

int Run(const MtOptions& options) {
  if (!options.merge.empty()) return Merge(options);
  CheckSomeInputIsGiven(options);
  const int threads = options.threads > 0 ? options.threads : AvailableProcessors();
#ifdef PAIRSCREEN_MPI_PROGRAM
  // A rank bound to fewer cores than its threads runs them on those cores only.
  const std::string binding = CoreBindingWarning(threads, AvailableProcessors(), CurrentRankGroup().rank());
  if (!binding.empty() && !options.quiet) std::fprintf(stderr, "%s\n", binding.c_str());
#endif
  const RecordRule rule = RuleOf(options);
  if (!options.out.empty()) CheckTablesCanBeWritten(options.out);
  const PhenotypeCoding coding =
      options.caseOneControlZero ? PhenotypeCoding::kCaseOneControlZero : PhenotypeCoding::kCaseTwoControlOne;
  std::optional<PhenotypeColumn> pheno;
  if (!options.pheno.empty()) pheno = PhenotypeColumn{options.pheno, options.phenoName};
  // A covariate table that cannot be read, or whose IDs or values leave nothing to fit,
  // fails the run before the screen, not after it.
  if (!options.covar.empty()) {
    CheckCovariateFile(options.covar, options.covarNames);
    CheckCovariatesAgainstFileset(OpenPlinkFileset(options.bfile, pheno, coding), options.covar, options.covarNames);
  }
  std::unique_ptr<DatasetReader> reader;
  if (options.bfile.empty()) {
    reader = std::make_unique<ParallelTextReader>(threads);
  } else {
    reader = std::make_unique<PlinkDatasetReader>(options.bfile, pheno, threads, coding);
  }
  FastCounting counting;
  ConsoleRunLog console;
  SilentRunLog silent;
  RunLog& terminal = options.quiet ? static_cast<RunLog&>(silent) : console;
  // The text format's console is the specified one, every line of it.
  SparseProgressLog log(terminal, !options.bfile.empty());
  PhaseTimer timer;
  RunSetup setup;
  setup.reader = reader.get();
  setup.counting = &counting;
  setup.threads = threads;
  setup.rule = rule;
  setup.log = &log;
  setup.observer = &timer;
  const std::unique_ptr<ScreenShare> share =
      MakeScreenShare(options.shard, options.shards, options.checkpoint,
                      "bfile=" + options.bfile + " pheno=" + options.pheno + ":" + options.phenoName +
                          (options.caseOneControlZero ? " coding=1/0" : ""));
  setup.share = share.get();
  setup.writeSpecifiedFiles = !options.tableMode();
  setup.keepRecordTables = !options.out.empty();
  setup.topPairs = static_cast<std::size_t>(options.top);
  setup.progress = !options.quiet && options.progress.value_or(::isatty(STDERR_FILENO) == 1);
  setup.keepStore = !options.covar.empty();
  setup.deferResultCommit = !options.out.empty();
  if (options.followUpThreshold) setup.followUpP = *options.followUpThreshold;
  if (options.report) setup.samplePairs = kQqSamplePairs;
  const RunOutcome outcome = RunScreen(setup);
  if (options.shard == 0) NoteResumedTiles(options, share.get());
  if (share != nullptr && !share->writesResults()) {
    if (options.shard > 0) {
      ShardDescription shard;
      shard.prefix = options.out;
      shard.commandLine = options.commandLine;
      shard.kernel = std::string(ActivePairCountKernel().name);
      shard.threads = threads;
      shard.phaseSeconds = timer.seconds;
      shard.leadingLogLines = LeadingLogLines(*reader);
      if (!options.covar.empty()) {
        shard.followUp = {options.bfile, options.pheno,      options.phenoName,
                          options.covar, options.covarNames, options.caseOneControlZero};
      }
      const std::string written = WriteShardOfRun(*share, outcome, setup, shard);
      if (!options.quiet) std::printf("%s\n", written.c_str());
    }
    return 0;
  }
  if (!options.out.empty()) {
    TimedFollowUp followUp;
    if (!options.covar.empty()) {
      const auto& plink = dynamic_cast<const PlinkDatasetReader&>(*reader);
      followUp = FollowUpHits(outcome, plink.fileset(), options.covar, options.covarNames, threads);
    }
    RunDescription run;
    run.version = PAIRSCREEN_VERSION;
    run.commandLine = options.commandLine;
    run.kernel = std::string(ActivePairCountKernel().name);
    run.threads = threads;
    run.phaseSeconds = timer.seconds;
    run.ranks = CurrentRankGroup().size();
    AddRunLogLines(run, outcome, followUp);
    const std::vector<std::string> leading = LeadingLogLines(*reader);
    run.extraLines.insert(run.extraLines.begin(), leading.begin(), leading.end());
    WriteTables(options, run, rule, outcome, followUp.results.get());
  }
  return 0;
}

}  // namespace
}  // namespace pairscreen

int main(int argc, char** argv) {
  pairscreen::ProcessRanks ranks(argc, argv);
  const pairscreen::MtOptions options = pairscreen::ParseMtOptions(argc, argv);
  try {
    return pairscreen::Run(options);
  } catch (const pairscreen::RunError& error) {
    pairscreen::ReportFailure(error.what());
  } catch (const std::bad_alloc&) {
    pairscreen::ReportFailure("out of memory: the storage this data set needs cannot be obtained");
  } catch (const std::exception& error) {
    pairscreen::ReportFailure((std::string("pairscreen-mt: ") + error.what()).c_str());
  }
  return 1;
}
