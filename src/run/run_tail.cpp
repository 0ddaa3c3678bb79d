/*
 * Finishes a run that writes the named tables: it refits the hits with covariates if a covariate
 * file was given, adds the closing log lines, then writes and commits the tables. FinishRun drives
 * the steps in that order, because the log file and the report page are both built from the run
 * description that the earlier steps extend. A null follow-up pointer travels through all the
 * helpers to mean that no follow-up was made. Tables are written through ReplacedFile objects,
 * which stay alive until one commit covers them and the specified files.
 */
#include "run/run_tail.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/internal_error.h"
#include "core/replaced_file.h"
#include "core/run_error.h"
#include "report/page/report_page.h"
#include "report/tables.h"
#include "run/follow_up.h"
#include "run/report_page_input.h"

namespace pairscreen {
namespace {

// Four decimals, so 1.23456 becomes "1.2346"; NaN becomes "NA" whatever the platform's printf
// would print for it.
std::string Figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return std::isnan(value) ? std::string("NA") : std::string(text);
}

// The log's lines on the inflation of the tests and on the follow-up.
void AddLogLines(RunDescription& run, const RunOutcome& outcome, const FollowUpResults* followUp) {
  // The marginal factor is reported for every run, while the full and interaction factors get a
  // line only when their sample holds values, so an unsampled run shows no empty figure.
  const InflationFactors lambda = RunInflation(outcome);
  run.extraLines.push_back("genomic inflation lambda, marginal test (all SNPs): " + Figure(lambda.marginal));
  if (!outcome.sampledLogPFull.empty()) {
    run.extraLines.push_back("genomic inflation lambda, full test (sample of " +
                             std::to_string(outcome.sampledLogPFull.size()) + " tested pairs): " + Figure(lambda.full));
  }
  if (!outcome.sampledLogPInteraction.empty()) {
    run.extraLines.push_back("genomic inflation lambda, interaction test (sample of " +
                             std::to_string(outcome.sampledLogPInteraction.size()) +
                             " tested pairs): " + Figure(lambda.interaction));
  }
  if (followUp != nullptr) {
    std::string names;
    // Joins the names with commas and no leading one: age and sex give "age,sex". An empty list is
    // worded as "(no covariates)" below.
    for (const std::string& name : followUp->covariates) names += (names.empty() ? "" : ",") + name;
    run.extraLines.push_back("covariate file: " + followUp->covariateFile +
                             (names.empty() ? std::string(" (no covariates)") : " (covariates " + names + ")"));
    run.extraLines.push_back("follow-up samples fitted: " + std::to_string(followUp->samplesFitted) + " (" +
                             std::to_string(followUp->absentFromFile) + " absent from the covariate file, " +
                             std::to_string(followUp->missingValue) + " with a missing covariate)");
    run.extraLines.insert(run.extraLines.end(), followUp->notes.begin(), followUp->notes.end());
    run.extraLines.push_back("pairs followed up: " + std::to_string(followUp->recorded.size()) + " recorded, " +
                             std::to_string(followUp->beyond.size()) + " beyond the records" +
                             (followUp->top.empty() ? std::string() : ", " + std::to_string(followUp->top.size()) + " top pairs") +
                             (followUp->topInteraction.empty()
                                  ? std::string()
                                  : ", " + std::to_string(followUp->topInteraction.size()) + " top interaction pairs"));
  }
}

// Writes every table under a temporary name, then renames them all into place.
void WriteTables(const OutputRequest& request, RunDescription run, const RecordRule& rule,
                 const RunOutcome& outcome, const FollowUpResults* followUp, ResultFiles& results) {
  // An optional table is held by a pointer that stays null when it wasn't asked for; the commit
  // list at the end relies on that to leave it out.
  ReplacedFile pairs(request.prefix + ".pairs.tsv");
  WritePairTable(pairs.out(), outcome, followUp != nullptr ? &followUp->recorded : nullptr);
  std::unique_ptr<ReplacedFile> beyond;
  if (followUp != nullptr) {
    beyond = std::make_unique<ReplacedFile>(request.prefix + ".followup.tsv");
    WriteFollowUpTable(beyond->out(), outcome, followUp->beyond, followUp->beyondTables);
  }
  std::unique_ptr<ReplacedFile> page;
  if (request.report) {
    page = std::make_unique<ReplacedFile>(request.prefix + ".report.html");
    const auto start = std::chrono::steady_clock::now();
    try {
      // The rendering runs before the log is written, so that its duration can still be added to
      // the phases the log reports.
      const std::string html = RenderReportPage(
          MakeReportInput(request.prefix, run, rule, outcome, {request.top, request.topInteraction}, followUp));
      page->out().PrintRaw(html.data(), html.size());
    } catch (const ReportPageError& error) {
      // Callers are promised a RunError on a failed write, so the page's own error type is
      // translated here. Leaving by exception also skips the commit below.
      throw RunError(error.what());
    }
    run.laterPhases.emplace_back("report page",
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ReplacedFile snps(request.prefix + ".snps.tsv");
  WriteSnpTable(snps.out(), outcome, rule);
  std::unique_ptr<ReplacedFile> top;
  if (request.top > 0) {
    top = std::make_unique<ReplacedFile>(request.prefix + ".top.tsv");
    WriteTopTable(top->out(), outcome, static_cast<std::size_t>(request.top),
                  followUp != nullptr ? &followUp->top : nullptr);
  }
  std::unique_ptr<ReplacedFile> topInteraction;
  if (request.topInteraction > 0) {
    topInteraction = std::make_unique<ReplacedFile>(request.prefix + ".top-interaction.tsv");
    WriteTopInteractionTable(topInteraction->out(), outcome, static_cast<std::size_t>(request.topInteraction),
                             followUp != nullptr ? &followUp->topInteraction : nullptr);
  }
  // Must come after everything that adds to `run`, including the report page's phase; a line or
  // phase added later would be missing from the log.
  ReplacedFile log(request.prefix + ".log");
  WriteRunLogFile(log.out(), run, rule, outcome);
  // Every file complete: the specified files and the tables replace the old ones together.
  std::vector<ReplacedFile*> files = results.files();
  // Without a follow-up, a report or top lists, the list holds the specified files plus three
  // tables: pairs, snps and log. The pointers refer to this function's locals, so the commit has
  // to happen before it returns.
  for (ReplacedFile* table : {&pairs, beyond.get(), &snps, top.get(), topInteraction.get(), page.get(), &log}) {
    if (table != nullptr) files.push_back(table);
  }
  CommitReplacedFiles(files);
}

// The covariate follow-up of a run's hits, timed for the run log.
struct TimedFollowUp {
  // Null when there was no follow-up; `seconds` then stays 0 and isn't logged.
  std::unique_ptr<FollowUpResults> results;
  double seconds = 0;
};

TimedFollowUp FollowUpHits(const RunOutcome& outcome, const GenotypeStore& store, std::size_t topPairs,
                           std::size_t topInteractionPairs, const std::string& covariateFile,
                           const std::vector<std::string>& covariateNames, int threads) {
  const auto start = std::chrono::steady_clock::now();
  TimedFollowUp followUp;
  followUp.results =
      std::make_unique<FollowUpResults>(FollowUpPairs(outcome, store, topPairs, topInteractionPairs, covariateFile, covariateNames, threads));
  followUp.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return followUp;
}

// The run log's lines of the outcome and of the follow-up, if there was one.
void AddRunLogLines(RunDescription& run, const RunOutcome& outcome, const TimedFollowUp& followUp) {
  // The follow-up's phase is added before WriteTables adds the report page's, so the log has them
  // in the order they ran.
  AddLogLines(run, outcome, followUp.results.get());
  if (followUp.results) run.laterPhases.emplace_back("follow-up", followUp.seconds);
}

}  // namespace

// Opens the log's replacement file and lets it go without committing it, so a prefix that can't be
// written to fails here instead of after the screening.
void CheckTablesCanBeWritten(const std::string& prefix) { ReplacedFile probe(prefix + ".log"); }

void FinishRun(const OutputRequest& request, RunDescription run, const RecordRule& rule, const RunOutcome& outcome,
               const GenotypeStore* store, ResultFiles& results, int threads) {
  TimedFollowUp followUp;
  if (!request.covariates.empty()) {
    // A missing store is a mistake of the calling code, not of the user, hence InternalError. It
    // is thrown before a table is opened.
    if (store == nullptr) throw InternalError("a follow-up was asked for without the screened genotypes");
    // Negative counts are raised to 0 before the cast; -1 converted straight to std::size_t would
    // become a huge number of pairs.
    followUp = FollowUpHits(outcome, *store, static_cast<std::size_t>(std::max<std::int64_t>(request.top, 0)),
                            static_cast<std::size_t>(std::max<std::int64_t>(request.topInteraction, 0)),
                            request.covariates, request.covariateNames, threads);
  }
  AddRunLogLines(run, outcome, followUp);
  WriteTables(request, run, rule, outcome, followUp.results.get(), results);
}

}  // namespace pairscreen
