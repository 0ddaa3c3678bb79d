#pragma once
// What one process does in a run, as plain data the run sequence reads: which part of the
// plan's tiles it screens, whether it keeps a checkpoint, gathers to the first rank or
// keeps its tiles for a shard file, whether it writes the results and draws the
// progress line, and which console log it writes.

#include <string>

namespace pairscreen {

class RankGroup;

struct RunRole {
  // Part `part` of `parts` of the plan (tile_partition.h); one part: every tile.
  int part = 0;
  int parts = 1;
  // When set, the parts are the group's ranks, gathered to rank 0.
  RankGroup* ranks = nullptr;
  // Keeps the screened tiles in the outcome, for a shard file.
  bool keepsTiles = false;
  // Keeps finished tiles here and skips them when started again (empty: none).
  std::string checkpoint;
  bool writesResults = true;
  bool showsProgress = true;
  enum class Log {
    kConsole,  // the run's console log
    kSilent,   // nothing (ranks other than the first)
    kReading,  // the reading lines on the console, also kept in the outcome (a shard)
  };
  Log log = Log::kConsole;
  // The share's name in the checkpoint's fingerprint.
  std::string shareName = "whole";
  // The reader's options that shape the data set (format, phenotype column), for the
  // fingerprint.
  std::string formatSettings;
};

// The role a program's options ask for: shard K of N (shard > 0), else a rank of the
// process group when it has several, else the whole plan; with the checkpoint named
// (each rank keeps its own beside it).
RunRole MakeRunRole(int shard, int shards, const std::string& checkpoint, const std::string& formatSettings);

}  // namespace pairscreen
