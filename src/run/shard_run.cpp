/*
 * Packs the outcome of one shard's run into a ShardContents, writes it to the shard's file and
 * builds the console line from the same contents. The command line is stored with its shard option
 * removed, so that it reads as a whole run's. Both ranked lists travel in one vector, the
 * full-test list first.
 */
#include "run/shard_run.h"

#include "run/run_sequence.h"
#include "run/shard_file.h"

namespace pairscreen {
namespace {

// The command line as a whole run with the same options would have it.
std::string WithoutShardOption(const std::string& commandLine) {
  // Splits at single spaces and rejoins the words kept: "prog --shard 2 --x" becomes "prog --x".
  // Quoting is not interpreted, so a space inside an argument also splits it.
  std::string out;
  std::size_t start = 0;
  bool skipNext = false;
  while (start <= commandLine.size()) {
    std::size_t end = commandLine.find(' ', start);
    if (end == std::string::npos) end = commandLine.size();
    const std::string word = commandLine.substr(start, end - start);
    if (skipNext) {
      skipNext = false;
    } else if (word == "--shard") {
      // The value is the next word here, so it has to be dropped too; the "--shard=" form carries
      // its value in the same word.
      skipNext = true;
    } else if (word.rfind("--shard=", 0) != 0) {
      out += (out.empty() ? "" : " ") + word;
    }
    // After the last word, end is the size, so start passes it and the loop ends.
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string WriteShardOfRun(const RunOutcome& outcome, const RunSetup& setup, const ShardDescription& description) {
  ShardContents c;
  // The role counts parts from 0 and shard files from 1: part 0 of 4 is shard 1 of 4.
  c.shard = setup.role.part + 1;
  c.shards = setup.role.parts;
  c.fingerprint = outcome.share.fingerprint;
  c.run = {WithoutShardOption(description.commandLine), description.kernel, description.threads,
           description.phaseSeconds, setup.rule, setup.writeSpecifiedFiles, setup.keepRecordTables, setup.topPairs,
           setup.samplePairs, description.leadingLogLines, description.followUp, setup.topInteraction, outcome.scan};
  c.dataset = outcome.dataset;
  c.log = outcome.share.readingLines;
  c.snps = outcome.snps;
  c.screeningSeconds = outcome.screeningSeconds;
  c.tiles = outcome.share.tiles;
  c.top = outcome.top;
  // The interaction's list among them; the merge tells them apart by rankedByInteraction.
  c.top.insert(c.top.end(), outcome.topInteraction.begin(), outcome.topInteraction.end());
  const std::string path = ShardFileName(description.prefix, c.shard, c.shards);
  WriteShardFile(path, c);
  // Summed in 64 bits, since pair counts over many tiles can pass the 32-bit range.
  std::int64_t records = 0, tested = 0;
  for (const ScreenedTile& tile : c.tiles) {
    records += static_cast<std::int64_t>(tile.result.records.size());
    tested += tile.result.pairsTested;
  }
  // The checkpoint is named only when there is one.
  const std::string restored = setup.role.checkpoint.empty()
                                   ? ""
                                   : " (" + std::to_string(outcome.share.tilesRestored) + " from the checkpoint)";
  return "shard " + std::to_string(c.shard) + " of " + std::to_string(c.shards) + ": " +
         std::to_string(c.tiles.size()) + " tiles" + restored + ", " + std::to_string(tested) + " pairs tested, " +
         std::to_string(records) +
         " records, " + std::to_string(c.screeningSeconds) + " seconds; written to " + path;
}

}  // namespace pairscreen
