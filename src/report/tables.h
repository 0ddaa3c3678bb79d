#pragma once
// The named, tab-separated tables of pairscreen-mt --out: the recorded pairs, the first-
// ranked pairs and every SNP, with degrees of freedom and p-values. Each is written under
// a temporary name (see core/replaced_file.h) by the caller, which renames them all into
// place once every one is complete.

#include <string>
#include <vector>

#include "core/adjusted_pair.h"
#include "core/output_file.h"
#include "report/run_outcome.h"
#include "screen/record_rule.h"

namespace pairscreen {

// PREFIX.pairs.tsv: one row per recorded pair, in pair order; with the covariate-adjusted
// columns after the others when `adjusted` holds one follow-up per record.
void WritePairTable(OutputFile& file, const RunOutcome& outcome, const std::vector<AdjustedPair>* adjusted = nullptr);
// PREFIX.followup.tsv: the pairs followed up beyond the records, in pair order, with the
// columns of the adjusted pairs table.
// strataTables: a stratified run's tables of each follow-up pair, tableStrata() in a row
// (else empty: the pairs' own tables).
void WriteFollowUpTable(OutputFile& file, const RunOutcome& outcome, const std::vector<AdjustedPair>& adjusted,
                        const std::vector<std::int32_t>& strataTables = {});
// PREFIX.top.tsv: the first `count` of the kept first-ranked pairs, by full-test p-value
// (the run may keep more, for the report page); with the adjusted columns when the run
// followed them up (adjusted: one per shown pair, at least `count` or all kept).
void WriteTopTable(OutputFile& file, const RunOutcome& outcome, std::size_t count,
                   const std::vector<AdjustedPair>* adjusted = nullptr);
// PREFIX.top-interaction.tsv: the first `count` of the kept pairs ranked by the
// interaction's p-value (the run may keep more, for the report page).
void WriteTopInteractionTable(OutputFile& file, const RunOutcome& outcome, std::size_t count,
                              const std::vector<AdjustedPair>* adjusted = nullptr);
// PREFIX.snps.tsv: one row per SNP.
void WriteSnpTable(OutputFile& file, const RunOutcome& outcome, const RecordRule& rule);

// The header line of the pair tables.
extern const char* const kPairTableHeader;

}  // namespace pairscreen
