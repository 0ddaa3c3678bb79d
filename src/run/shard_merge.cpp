#include "run/shard_merge.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "core/run_error.h"
#include "core/run_log.h"
#include "exec/tile_partition.h"
#include "formats/plink/plink_reader.h"
#include "formats/vcf/vcf_reader.h"
#include "report/console_log.h"
#include "report/result_files.h"
#include "run/write_phase.h"
#include "report/sparse_progress_log.h"
#include "screen/ordered_sink.h"
#include "run/counting_engines.h"
#include "run/page_top.h"
#include "run/pair_scope.h"
#include "screen/marginal_association.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

// The N of the shard files of PREFIX present; throws when none or several N are found.
int ShardCount(const std::string& prefix) {
  const std::filesystem::path path(prefix);
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::regex name(std::regex_replace(path.filename().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        R"(\.shard-([0-9]+)-of-([0-9]+))");
  std::set<int> counts;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::smatch match;
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, match, name)) counts.insert(std::stoi(match[2].str()));
  }
  if (counts.empty()) throw RunError(prefix + ".shard-K-of-N: no shard file found");
  if (counts.size() > 1) {
    throw RunError(prefix + ".shard-K-of-N: shards of " + std::to_string(*counts.begin()) + " and of " +
                   std::to_string(*counts.rbegin()) + " shards are both present; remove those of the other run");
  }
  return *counts.begin();
}

// A plain run's shards keep an empty scan: every pair.
bool ScannedEveryPair(const ShardRunSettings& run) { return run.scan.everySnp() && run.scan.gapBp == 0; }

ScreenPlan PlanOfShards(const ShardContents& shard) {
  return ScannedEveryPair(shard.run) ? ScreenPlan(shard.dataset.p) : ScreenPlan(shard.run.scan, shard.dataset.p);
}

// As the shards' run counted them: the scan's pairs whose SNPs pass the gate.
double PairsToTest(const ShardRunSettings& run, const Dataset& dataset, const std::vector<double>& marginal) {
  if (ScannedEveryPair(run)) return GatedPairs(marginal, run.rule);
  return ScanGatedPairs(WithPlaces(run.scan, dataset), marginal, run.rule);
}

std::vector<ShardContents> ReadShards(const std::string& prefix) {
  const int shards = ShardCount(prefix);
  std::vector<ShardContents> all;
  for (int k = 1; k <= shards; ++k) {
    const std::string path = ShardFileName(prefix, k, shards);
    if (!std::filesystem::exists(path)) throw RunError(path + ": missing");
    all.push_back(ReadShardFile(path));
    const ShardContents& c = all.back();
    if (c.shard != k || c.shards != shards) {
      throw RunError(path + ": holds shard " + std::to_string(c.shard) + " of " + std::to_string(c.shards) +
                     ", not " + std::to_string(k) + " of " + std::to_string(shards) + " (a copy of another shard?)");
    }
    if (c.fingerprint != all.front().fingerprint) {
      throw RunError(path + ": from another run than " + ShardFileName(prefix, 1, shards) +
                     " (other input files, settings or plan)");
    }
    // Every shard counts every SNP: shards of files rewritten under their old names,
    // sizes and times still differ there.
    if (c.snps.genotypeCounts != all.front().snps.genotypeCounts) {
      throw RunError(path + ": from another run than " + ShardFileName(prefix, 1, shards) +
                     " (other genotypes in the same input files)");
    }
  }
  // Each shard must hold exactly its share of the plan.
  const ScreenPlan plan = PlanOfShards(all.front());
  const auto parts = PartitionPlan(plan, shards);
  for (int k = 1; k <= shards; ++k) {
    const std::vector<ScreenedTile>& tiles = all[k - 1].tiles;
    bool same = tiles.size() == parts[k - 1].size();
    for (std::size_t t = 0; same && t < tiles.size(); ++t) same = tiles[t].index == parts[k - 1][t];
    if (!same) {
      throw RunError(ShardFileName(prefix, k, shards) + ": does not hold the tiles of shard " + std::to_string(k) +
                     " of " + std::to_string(shards));
    }
  }
  return all;
}

// Equal sizes do not make equal genotypes: a fileset written again after other quality
// control keeps its samples and SNPs, so its .bed keeps its size. The reloaded genotypes
// must give the shards' counts of every SNP and the tables of the pairs they kept, or the
// follow-up would fit other data than the screen tested.
bool SameGenotypes(const GenotypeStore& store, const RunOutcome& screened, int threads) {
  const Dataset& d = screened.dataset;
  if (RunMarginalTest(store, d.n, d.ncase, threads).genotypeCounts != screened.snps.genotypeCounts) return false;
  // A stratified screen's pair has one table per stratum, in a row.
  const std::size_t strata = static_cast<std::size_t>(store.tableStrata());
  std::vector<std::int32_t> table(kPairTableSize * strata);
  const auto sameTable = [&](std::int32_t a, std::int32_t b, const std::int32_t* kept) {
    store.CountPairTable(a, b, table.data());
    return std::equal(table.begin(), table.end(), kept);
  };
  if (screened.recordTables.size() != static_cast<std::size_t>(screened.records->count()) * strata) return false;
  for (std::int32_t r = 0; r < screened.records->count(); ++r) {
    if (!sameTable(screened.records->snpA(r), screened.records->snpB(r),
                   screened.recordTables[static_cast<std::size_t>(r) * strata].data())) {
      return false;
    }
  }
  // A follow-up pair keeps its table summed over the strata.
  for (const TablePair& pair : screened.followUps) {
    store.CountPairTable(pair.snpA, pair.snpB, table.data());
    for (std::size_t k = 1; k < strata; ++k) {
      for (int c = 0; c < kPairTableSize; ++c) table[static_cast<std::size_t>(c)] += table[kPairTableSize * k + static_cast<std::size_t>(c)];
    }
    if (!std::equal(pair.table.begin(), pair.table.end(), table.begin())) return false;
  }
  return true;
}

}  // namespace

MergedRun MergeShards(const std::string& prefix, LineSink& console,
                      const std::function<void(MergedRun&)>& beforeWriting) {
  std::vector<ShardContents> shards = ReadShards(prefix);
  ShardContents& first = shards.front();
  MergedRun merged;
  merged.run = first.run;
  for (int k = 1; k <= static_cast<int>(shards.size()); ++k) {
    merged.shardFiles.push_back(ShardFileName(prefix, k, static_cast<int>(shards.size())));
  }
  merged.run.phaseSeconds[3] = 0;
  RunOutcome& outcome = merged.outcome;
  const ScreenPlan plan = PlanOfShards(first);
  outcome.dataset = std::move(first.dataset);
  outcome.snps = std::move(first.snps);
  if (!ScannedEveryPair(merged.run)) {
    outcome.scan = merged.run.scan;
    outcome.scanPairs = ScanPairs(WithPlaces(outcome.scan, outcome.dataset), outcome.dataset.p);
  }
  outcome.records = std::make_unique<AssociationList>();
  const double tested = PairsToTest(merged.run, outcome.dataset, outcome.snps.gateValues());
  const std::size_t topPairs = CollectedTopPairs(merged.run.topPairs, merged.run.samplePairs, tested);
  const std::size_t topInteractionPairs =
      CollectedTopInteractionPairs(merged.run.rule, merged.run.topInteraction, merged.run.samplePairs, tested);
  TopPairs top(topPairs);
  TopPairs topInteraction(topInteractionPairs, /*byInteraction=*/true);
  for (const ShardContents& shard : shards) {
    outcome.screeningSeconds += shard.screeningSeconds;
    merged.run.phaseSeconds[3] += shard.run.phaseSeconds[3];
    for (const TopPairs::Entry& entry : shard.top) (entry.rankedByInteraction != 0 ? topInteraction : top).Offer(entry);
  }
  if (topPairs > 0) outcome.top = top.Sorted();
  if (topInteractionPairs > 0) outcome.topInteraction = topInteraction.Sorted();
  outcome.interaction = merged.run.rule.testsInteraction();
  // Every shard's tiles committed in pair order, as one run commits them; the rows'
  // console lines kept until the reading lines before them are printed.
  KeptLines screenLines;
  if (plan.p() > 1) {
    ConsoleRunLog console(screenLines);
    // A fileset's console shows the progress lines as one run of it does: at most 20.
    SparseProgressLog screenLog(console, outcome.dataset.snps.named());
    screenLog.ForSnps(outcome.dataset.p);
    OrderedSink sink(plan, *outcome.records, screenLog);
    for (ShardContents& shard : shards) {
      for (ScreenedTile& tile : shard.tiles) sink.Deliver(tile.index, std::move(tile.result));
    }
    outcome.pairsTested = sink.pairsTested();
    outcome.sampledLogPFull = sink.TakeSampledLogPFull();
    outcome.sampledLogPInteraction = sink.TakeSampledLogPInteraction();
    outcome.followUps = sink.TakeFollowUps();
    if (merged.run.writeTables) outcome.recordTables = sink.TakeRecordTables();
  }
  // As one run sets it: the sample's share of every tested pair.
  if (merged.run.samplePairs > 0) {
    outcome.sampleFraction = SampledFraction(merged.run.samplePairs, static_cast<double>(outcome.pairsTested));
  }

  if (beforeWriting) beforeWriting(merged);

  // The console and the files, in the order one run prints and writes them.
  ResultFiles& results = merged.results;
  for (const ConsoleLine& line : first.log) console.Write(line);
  if (first.run.writeSpecifiedFiles) results.WriteMarginal(outcome.snps.marginal);
  for (const ConsoleLine& line : screenLines.lines()) console.Write(line);
  ConsoleRunLog log(console);
  WriteScreenEnd(outcome, first.run.writeSpecifiedFiles, log, results);
  // Renamed into place with the tables, once the follow-up (if any) has succeeded too.
  return merged;
}

void ReloadForFollowUp(MergedRun& merged, int threads) {
  const ShardFollowUp& request = merged.run.followUp;
  CheckCovariateFile(request.covariateFile, request.covariateNames);
  std::optional<PhenotypeColumn> pheno;
  if (!request.pheno.empty()) pheno = PhenotypeColumn{request.pheno, request.phenoName};
  WorkerPool pool(threads);
  PoolScope poolScope(pool);
  std::unique_ptr<DatasetReader> reader;
  const InputFilters filters = DecodeInputFilters(request.filters);
  std::optional<StrataColumn> strata;
  if (!request.strata.empty()) strata = StrataColumn{request.strata, request.strataName};
  if (request.vcfInput.empty()) {
    reader = std::make_unique<PlinkDatasetReader>(
        request.bfile, pheno, threads,
        request.caseOneControlZero ? PhenotypeCoding::kCaseOneControlZero : PhenotypeCoding::kCaseTwoControlOne,
        filters, strata);
  } else {
    reader = std::make_unique<VcfDatasetReader>(DecodeVcfInput(request.vcfInput), threads, filters, strata);
  }
  SilentRunLog silent;
  const Dataset dataset = reader->ReadShape(silent);
  const Dataset& screened = merged.outcome.dataset;
  bool same = dataset.n == screened.n && dataset.ncase == screened.ncase && dataset.nctrl == screened.nctrl &&
              dataset.p == screened.p && dataset.files.size() == screened.files.size();
  for (std::size_t f = 0; same && f < dataset.files.size(); ++f) {
    same = dataset.files[f].name == screened.files[f].name && dataset.files[f].bytes == screened.files[f].bytes;
  }
  const std::string input = request.vcfInput.empty() ? request.bfile : DecodeVcfInput(request.vcfInput).path;
  const auto notTheScreenedFileset = [&input](const std::string& what) {
    return RunError(input + ": not the fileset the shards screened (its " + what +
                    " changed); screen the shards again");
  };
  if (!same) throw notTheScreenedFileset("files, samples or SNPs");
  FastCounting counting;
  std::unique_ptr<CountingStore> counted = counting.CreateStore(dataset);
  reader->Load(counted->store(), silent);
  counted->FinishLoad();
  if (!SameGenotypes(counted->store(), merged.outcome, threads)) throw notTheScreenedFileset("genotypes");
  merged.store = counted->TakeStore();
  merged.outcome.dataset.samples = dataset.samples;
}

}  // namespace pairscreen
