#include "run/run_fingerprint.h"

#include <sys/stat.h>

#include <cstdio>

#include "run/run_sequence.h"
#include "screen/screen_plan.h"

namespace pairscreen {
namespace {

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

std::string ModificationTime(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return "?";
  return std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(info.st_mtim.tv_nsec));
}

}  // namespace

std::string RunFingerprint(const Dataset& dataset, const RunSetup& setup, const std::string& formatSettings,
                           int parts, const PairScan& scan) {
  std::string text = "pairscreen run fingerprint 1\n";
  for (const InputFile& file : dataset.files) {
    text += "input " + file.name + " " + std::to_string(file.bytes) + " " + ModificationTime(file.name) + "\n";
  }
  text += "format " + formatSettings + "\n";
  text += "samples " + std::to_string(dataset.n) + " " + std::to_string(dataset.ncase) + " " +
          std::to_string(dataset.nctrl) + " snps " + std::to_string(dataset.p) + "\n";
  const RecordRule& rule = setup.rule;
  text += "rule " + Hex(rule.marginalGate) + " " + Hex(rule.partialThreshold) + " " + Hex(rule.fullThreshold) + " " +
          Hex(rule.pThreshold) + "\n";
  // Only stratified runs name their strata, so other runs keep their fingerprints.
  if (dataset.stratified()) {
    text += "strata";
    for (const std::string& name : dataset.strataNames) text += " " + name;
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a of every sample's stratum
    for (const std::int32_t stratum : dataset.sampleStrata) hash = (hash ^ static_cast<std::uint32_t>(stratum)) * 1099511628211ULL;
    text += " samples " + std::to_string(hash) + " p-value rule " + std::to_string(rule.pValueForPairs ? 1 : 0) + "\n";
  }
  // Only runs with the interaction test name it, so other runs keep their fingerprints.
  if (rule.interaction) {
    text += "interaction " + Hex(rule.interactionP) + " top " + std::to_string(setup.topInteraction) + "\n";
  }
  text += "top " + std::to_string(setup.topPairs) + " tables " + std::to_string(setup.keepRecordTables ? 1 : 0) +
          " specified " + std::to_string(setup.writeSpecifiedFiles ? 1 : 0) + " sample " + Hex(setup.samplePairs) +
          " follow-up " + Hex(setup.followUpP) + "\n";
  // Only runs that scan other pairs than all name them, so other runs keep their fingerprints.
  if (!setup.scope.plain()) {
    // The scanned SNPs themselves: a list edited between shards makes another run.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const std::int32_t s : scan.order) hash = (hash ^ static_cast<std::uint32_t>(s)) * 1099511628211ULL;
    text += "scan gap " + std::to_string(scan.gapBp) + " snps " + std::to_string(scan.order.size()) + " hash " +
            std::to_string(hash) + " rows " + std::to_string(scan.rows) + " columns from " +
            std::to_string(scan.firstColumn) + "\n";
  }
  const ScreenPlan plan = setup.scope.plain() ? ScreenPlan(dataset.p) : ScreenPlan(scan, dataset.p);
  text += "plan " + std::to_string(ScreenPlan::kBandRows) + "x" + std::to_string(ScreenPlan::kTileColumns) + " " +
          std::to_string(plan.tileCount()) + " parts " + std::to_string(parts) + "\n";
  return text;
}

}  // namespace pairscreen
