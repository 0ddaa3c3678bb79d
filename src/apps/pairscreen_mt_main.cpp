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
#include <vector>

#include "apps/mt_options.h"
#include "apps/failure_line.h"
#include "core/run_error.h"
#include "exec/core_binding.h"
#include "exec/rank_gather.h"
#include "exec/rank_group.h"
#include "formats/plink/plink_fileset.h"
#include "report/console_log.h"
#include "report/run_log_file.h"
#include "report/sparse_progress_log.h"
#include "run/follow_up.h"
#include "run/program_parts.h"
#include "run/run_sequence.h"
#include "run/run_role.h"
#include "run/run_tail.h"
#include "run/shard_run.h"
#include "run/shard_merge.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "threads/parallel_for.h"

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
  rule.interaction = options.interaction;
  rule.pValueForPairs = !options.strata.empty();
  if (options.interactionP) rule.interactionP = *options.interactionP;
  return rule;
}

// What every run log of this program says of it.
RunDescription DescribeRun(const std::string& commandLine, const std::string& kernel, int threads,
                           const std::array<double, kPhaseCount>& phaseSeconds) {
  RunDescription run;
  run.program = PAIRSCREEN_PROGRAM;
  run.version = PAIRSCREEN_VERSION;
  run.commandLine = commandLine;
  run.kernel = kernel;
  run.threads = threads;
  run.phaseSeconds = phaseSeconds;
  return run;
}

// A merge's first notes: which shards it merged, and the run they were screened by.
std::vector<std::string> MergeLogLines(const MergedRun& merged) {
  std::string names;
  for (const std::string& file : merged.shardFiles) names += (names.empty() ? "" : ", ") + file;
  return {"merge of " + std::to_string(merged.shardFiles.size()) + " shards: " + names,
          "shards' command line: " + merged.run.commandLine};
}

// --merge PREFIX: the files of one whole run from its shards.
int Merge(const MtOptions& options) {
  const int threads = AvailableProcessors();
  // The follow-up's inputs are read and checked before the merge prints or writes.
  MergedRun merged = MergeShards(options.merge, StandardStreams(), [&](MergedRun& m) {
    if (m.run.writeTables && !m.run.followUp.covariateFile.empty()) ReloadForFollowUp(m, threads);
  });
  if (!merged.run.writeTables) {
    merged.results.Commit();
    return 0;
  }
  const ShardRunSettings& shards = merged.run;
  const OutputRequest request{options.merge, static_cast<std::int64_t>(shards.topPairs), shards.samplePairs > 0,
                              shards.followUp.covariateFile, shards.followUp.covariateNames,
                              static_cast<std::int64_t>(shards.topInteraction)};
  RunDescription run = DescribeRun(options.commandLine, shards.kernel, shards.threads, shards.phaseSeconds);
  run.extraLines = MergeLogLines(merged);
  run.extraLines.insert(run.extraLines.end(), shards.leadingLogLines.begin(), shards.leadingLogLines.end());
  FinishRun(request, run, shards.rule, merged.outcome, merged.store.get(), merged.results, threads);
  return 0;
}

PhenotypeCoding CodingOf(const MtOptions& options) {
  return options.caseOneControlZero ? PhenotypeCoding::kCaseOneControlZero : PhenotypeCoding::kCaseTwoControlOne;
}

std::optional<StrataColumn> StrataOf(const MtOptions& options) {
  if (options.strata.empty()) return std::nullopt;
  return StrataColumn{options.strata, options.strataName};
}

std::optional<PhenotypeColumn> PhenotypeOf(const MtOptions& options) {
  if (options.pheno.empty()) return std::nullopt;
  return PhenotypeColumn{options.pheno, options.phenoName};
}

ProgramParts PartsOf(const MtOptions& options, int threads) {
  if (!options.vcf.empty()) return FastVcfParts(threads, VcfInputOf(options), options.filters, StrataOf(options));
  if (options.bfile.empty()) return FastParts(threads);
  return FastFilesetParts(threads, options.bfile, PhenotypeOf(options), CodingOf(options), options.filters,
                          StrataOf(options));
}

// The filters in the fingerprint of shards and checkpoints: a run with other filters
// screens other pairs. Nothing for a run without filters, whose fingerprint stays.
std::string FilterSettings(const MtOptions& options) {
  const std::string filters = EncodeInputFilters(options.filters);
  return filters.empty() ? "" : " " + filters;
}

// Without --bfile the input is the text data set that filenamelist.txt lists; a directory
// without the list is more likely a run that forgot its input option than a broken data set.
void CheckSomeInputIsGiven(const MtOptions& options) {
  struct stat status;
  if (!options.bfile.empty() || !options.vcf.empty()) return;
  if (::lstat("filenamelist.txt", &status) == 0 || errno != ENOENT) return;
  throw RunError(
      "no input: there is no filenamelist.txt in the working directory; give --bfile PREFIX "
      "(a PLINK fileset PREFIX.bed, .bim, .fam) or --vcf FILE, or run where filenamelist.txt lists the text "
      "data files");
}

// "resumed from ckpt: 37 of 120 tiles from the checkpoint" for a whole run that its
// checkpoint gave tiles (this rank's, under MPI); empty otherwise.
std::string ResumedTilesNote(const MtOptions& options, const RunOutcome& outcome) {
  const ShareOutcome& share = outcome.share;
  if (options.checkpoint.empty() || share.tilesRestored == 0) return "";
  const std::string rank =
      CurrentRankGroup().size() > 1 ? " (rank " + std::to_string(CurrentRankGroup().rank()) + ")" : "";
  return "resumed from " + options.checkpoint + ": " + std::to_string(share.tilesRestored) + " of " +
         std::to_string(share.tilesOfPart) + " tiles from the checkpoint" + rank;
}

int Run(const MtOptions& options) {
  // The option's check saw the kernel among those this CPU runs.
  if (!options.kernel.empty()) ForcePairCountKernel(options.kernel);
  if (!options.merge.empty()) return Merge(options);
  CheckSomeInputIsGiven(options);
  const int threads = options.threads > 0 ? options.threads : AvailableProcessors();
  if (PAIRSCREEN_MPI && !options.quiet) {
    // A rank bound to fewer cores than its threads runs them on those cores only.
    const std::string binding = CoreBindingWarning(threads, AvailableProcessors(), CurrentRankGroup().rank());
    if (!binding.empty()) std::fprintf(stderr, "%s\n", binding.c_str());
  }
  const RecordRule rule = RuleOf(options);
  // Where the strata table is the covariate table, its strata column is no covariate.
  const std::vector<std::string> covarNames =
      options.covar.empty() ? options.covarNames
                            : CovariateColumnsBesideStrata(options.covar, options.covarNames, options.strata,
                                                           options.strataName);
  if (!options.out.empty()) CheckTablesCanBeWritten(options.out);
  // A covariate table that cannot be read, or whose IDs or values leave nothing to fit,
  // fails the run before the screen, not after it.
  if (!options.covar.empty()) CheckCovariateFile(options.covar, covarNames);
  const ProgramParts parts = PartsOf(options, threads);
  ConsoleRunLog console;
  SilentRunLog silent;
  RunLog& terminal = options.quiet ? static_cast<RunLog&>(silent) : console;
  // The text format's console is the specified one, every line of it.
  SparseProgressLog log(terminal, !options.bfile.empty() || !options.vcf.empty());
  PhaseTimer timer;
  ResultFiles results;
  std::unique_ptr<GenotypeStore> store;
  RunSetup setup;
  parts.WireInto(setup);
  setup.rule = rule;
  setup.log = &log;
  setup.observer = &timer;
  // The input named as the merge reads it again: a fileset prefix, or the whole VCF input.
  const std::string vcfInput = options.vcf.empty() ? std::string() : EncodeVcfInput(VcfInputOf(options));
  const std::string input = vcfInput.empty() ? "bfile=" + options.bfile : vcfInput;
  setup.role = MakeRunRole(options.shard, options.shards, options.checkpoint,
                           input + " pheno=" + options.pheno + ":" + options.phenoName +
                               (options.caseOneControlZero ? " coding=1/0" : "") + FilterSettings(options));
  setup.writeSpecifiedFiles = !options.tableMode();
  setup.keepRecordTables = !options.out.empty();
  setup.topPairs = static_cast<std::size_t>(options.top);
  setup.topInteraction = static_cast<std::size_t>(options.topInteraction);
  setup.progress = !options.quiet && options.progress.value_or(::isatty(STDERR_FILENO) == 1);
  if (!options.covar.empty()) {
    setup.keptStore = &store;
    setup.checkShape = [&options, &covarNames](const Dataset& dataset) {
      CheckCovariatesAgainstDataset(dataset, options.covar, covarNames);
    };
  }
  if (!options.out.empty()) setup.results = &results;
  if (options.followUpThreshold) setup.followUpP = *options.followUpThreshold;
  if (options.report) setup.samplePairs = kQqSamplePairs;
  setup.scope = PairScopeOf(options.scope);
  const RunOutcome outcome = RunScreen(setup);
  const std::string resumed = setup.role.keepsTiles ? std::string() : ResumedTilesNote(options, outcome);
  if (!resumed.empty() && !options.quiet) std::fprintf(stderr, "%s\n", resumed.c_str());
  const std::string kernel(ActivePairCountKernel().name);
  if (!setup.role.writesResults) {
    if (setup.role.keepsTiles) {
      ShardDescription shard;
      shard.prefix = options.out;
      shard.commandLine = options.commandLine;
      shard.kernel = kernel;
      shard.threads = threads;
      shard.phaseSeconds = timer.seconds;
      shard.leadingLogLines = outcome.dataset.leftOutNotices;
      if (!options.covar.empty()) {
        shard.followUp = {options.bfile,      vcfInput, options.pheno, options.phenoName, options.covar,
                          covarNames,         options.caseOneControlZero, EncodeInputFilters(options.filters),
                          options.strata,     options.strataName};
      }
      const std::string written = WriteShardOfRun(outcome, setup, shard);
      if (!options.quiet) std::printf("%s\n", written.c_str());
    }
    return 0;
  }
  if (!options.out.empty()) {
    RunDescription run = DescribeRun(options.commandLine, kernel, threads, timer.seconds);
    // The MPI program's log says how many processes screened.
    if (PAIRSCREEN_MPI) run.ranks = CurrentRankGroup().size();
    run.extraLines = outcome.dataset.leftOutNotices;
    // The log of one process keeps what its checkpoint gave; each rank's is its own.
    if (!resumed.empty() && CurrentRankGroup().size() == 1) run.extraLines.push_back(resumed);
    const OutputRequest request{options.out,   options.top,        options.report,
                                options.covar, covarNames,         options.topInteraction};
    FinishRun(request, run, rule, outcome, store.get(), results, threads);
  }
  return 0;
}

}  // namespace
}  // namespace pairscreen

int main(int argc, char** argv) {
  std::optional<pairscreen::ProcessRanks> ranks;
  try {
    ranks.emplace(argc, argv);
  } catch (const pairscreen::RunError& error) {
    pairscreen::ReportFailure((std::string(PAIRSCREEN_PROGRAM) + ": " + error.what()).c_str());
    return 1;
  }
  const pairscreen::ParsedCommandLine parsed = pairscreen::ParseMtOptions(argc, argv, PAIRSCREEN_PROGRAM);
  if (parsed.exit) {
    // Every rank of an MPI job reads the same command line: the first answers it.
    if (pairscreen::CurrentRankGroup().rank() == 0) {
      std::fputs(parsed.exit->text.c_str(), parsed.exit->toErrorStream ? stderr : stdout);
    }
    return parsed.exit->status;
  }
  std::string failure;
  int status = 1;
  try {
    return pairscreen::Run(parsed.options);
  } catch (const pairscreen::OtherRankFailed&) {
    return 1;  // the rank that failed has given the job's error line
  } catch (const pairscreen::OptionValueError& error) {
    failure = std::string(PAIRSCREEN_PROGRAM) + ": " + error.what();
    status = 2;
  } catch (const pairscreen::RunError& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory: the storage this data set needs cannot be obtained";
  } catch (const std::exception& error) {
    failure = std::string(PAIRSCREEN_PROGRAM) + ": " + error.what();
  }
  pairscreen::RankGroup& group = pairscreen::CurrentRankGroup();
  if (group.setupAgreementPending()) {
    // The other ranks learn of the failure at the end of their setup; the lowest rank
    // that failed gives the job's one line.
    if (group.AgreeOnSetup(true) == group.rank()) pairscreen::ReportFailure(failure.c_str());
    return status;
  }
  if (group.gatherComplete()) {
    // Every rank has sent its tiles: this one ends alone, through MPI's own finalize,
    // rather than by ending the job (which mpirun was seen to get wrong now and then).
    pairscreen::ReportFailure(failure.c_str());
    return status;
  }
  // One line for the job, and no rank left waiting for this one.
  ranks->YieldToFirstRank();
  pairscreen::ReportFailure(failure.c_str());
  ranks->EndAll(status);
  return status;
}
