#pragma once
// PREFIX.shard-K-of-N: what shard K of N found, everything the merge needs to write the
// files of one whole run: the run's shape and SNP names, its reading lines, every SNP's
// counts and marginal statistic, the shard's screened tiles (records with their tables,
// pairs tested, rows), its top-list candidates, its screening seconds, and a fingerprint
// of the inputs, settings and plan that every shard of one run shares. The bytes end
// with their length and CRC-32, so a truncated or damaged file is told apart.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/top_pairs.h"
#include "exec/screened_tile.h"
#include "formats/dataset.h"
#include "report/console_log.h"
#include "screen/marginal_association.h"
#include "screen/pair_scan.h"
#include "screen/record_rule.h"

namespace pairscreen {

// What the merge needs to follow the hits up as the whole run would (no covariate file:
// no follow-up): the inputs to read again.
struct ShardFollowUp {
  std::string bfile;
  std::string vcfInput;  // EncodeVcfInput of a VCF input; empty for a fileset
  std::string pheno;
  std::string phenoName;
  std::string covariateFile;
  std::vector<std::string> covariateNames;
  bool caseOneControlZero = false;  // --1: the .fam and the phenotype table code 1 case, 0 control
  std::string filters;  // EncodeInputFilters of the input's filters; empty: none
  std::string strata;      // --strata FILE and --strata-name NAME; empty: none
  std::string strataName;
};

// The shards' run as the merge writes by and tells of it.
struct ShardRunSettings {
  std::string commandLine;  // without --shard
  std::string kernel;
  std::int32_t threads = 1;
  std::array<double, 5> phaseSeconds{};
  RecordRule rule;
  bool writeSpecifiedFiles = true;
  bool writeTables = false;
  std::uint64_t topPairs = 0;
  // Tested pairs sampled for the report page's QQ plot (0: no page).
  double samplePairs = 0;
  // Lines the run log of the whole run starts its notes with (the samples left out).
  std::vector<std::string> leadingLogLines;
  ShardFollowUp followUp;
  // --top-interaction N (0: no such list); its entries are among the shards' top entries.
  std::uint64_t topInteraction = 0;
  // The pairs the shards scanned (--gap, --set-a, --set-b).
  PairScan scan;
};

struct ShardContents {
  std::int32_t shard = 0;  // K, from 1
  std::int32_t shards = 0;  // N
  std::string fingerprint;
  ShardRunSettings run;
  // The data set.
  Dataset dataset;
  std::vector<ConsoleLine> log;  // the reading lines, as one whole run prints them
  SnpResults snps;
  std::int32_t screeningSeconds = 0;
  std::vector<ScreenedTile> tiles;
  std::vector<TopPairs::Entry> top;
};

std::string ShardFileName(const std::string& prefix, int shard, int shards);

// Writes under a temporary name beside the file, syncs, and renames it into place.
// Throws RunError naming the file when it cannot be written.
void WriteShardFile(const std::string& path, const ShardContents& contents);
// Throws RunError naming the file and what is wrong (not a shard file, truncated, damaged).
ShardContents ReadShardFile(const std::string& path);

}  // namespace pairscreen
