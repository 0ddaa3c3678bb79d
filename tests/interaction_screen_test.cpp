// The interaction test across a whole screen: every pair whose exact P_INTERACTION meets
// the level is recorded, and no other, against a brute-force loop over all pairs of the
// data files read here (complete text data, and a PLINK fileset with missing calls), with
// every counting kernel (each with its build of the first filter); the top list by
// P_INTERACTION is the brute force's; the literal engine records the same pairs; the table's columns carry each pair's exact
// statistic; and the bad command lines are refused in one line with exit status 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/interaction_statistic.h"
#include "core/table_format.h"
#include "formats/text/text_readers.h"
#include "report/console_log.h"
#include "run/counting_engines.h"
#include "run/run_sequence.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "generated_data.h"
#include "test_support.h"

namespace pairscreen {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::SplitAt;

constexpr int kNoCall = -1;

// Genotypes by SNP and sample, and each sample's group (0 cases, 1 controls).
struct Genotypes {
  std::vector<std::vector<int>> calls;
  std::vector<int> group;
};

// The text format's one data file: phenotype (1 case, 0 control), then one genotype a SNP.
Genotypes ReadText(const fs::path& file) {
  Genotypes g;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int phenotype = 0;
    fields >> phenotype;
    g.group.push_back(phenotype == 1 ? 0 : 1);
    int value = 0;
    for (std::size_t s = 0; fields >> value; ++s) {
      if (g.calls.size() <= s) g.calls.emplace_back();
      g.calls[s].push_back(value);
    }
  }
  return g;
}

// A PLINK fileset: .fam phenotypes (2 case, 1 control), .bed SNP-major, 2 bits a sample
// (00 and 11 homozygous, 10 heterozygous, 01 no call).
Genotypes ReadBed(const fs::path& prefix) {
  Genotypes g;
  for (const std::string& line : SplitLines(ReadFile(prefix.string() + ".fam"))) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string fid, iid, father, mother, sex;
    int phenotype = 0;
    fields >> fid >> iid >> father >> mother >> sex >> phenotype;
    g.group.push_back(phenotype == 2 ? 0 : 1);
  }
  std::size_t snps = 0;
  for (const std::string& line : SplitLines(ReadFile(prefix.string() + ".bim"))) snps += line.empty() ? 0 : 1;
  const std::string bed = ReadFile(prefix.string() + ".bed");
  const std::size_t samples = g.group.size(), bytesPerSnp = (samples + 3) / 4;
  for (std::size_t s = 0; s < snps; ++s) {
    std::vector<int> calls(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      const int bits = (static_cast<unsigned char>(bed[3 + s * bytesPerSnp + i / 4]) >> (2 * (i % 4))) & 3;
      calls[i] = bits == 0 ? 2 : bits == 2 ? 1 : bits == 3 ? 0 : kNoCall;
    }
    g.calls.push_back(calls);
  }
  return g;
}

std::array<std::int32_t, kPairTableSize> TableOf(const Genotypes& g, std::size_t a, std::size_t b) {
  std::array<std::int32_t, kPairTableSize> t{};
  for (std::size_t i = 0; i < g.group.size(); ++i) {
    if (g.calls[a][i] == kNoCall || g.calls[b][i] == kNoCall) continue;
    ++t[static_cast<std::size_t>(PairCell(g.group[i], g.calls[a][i], g.calls[b][i]))];
  }
  return t;
}

using PairSet = std::map<std::pair<int, int>, InteractionTest>;

// Every pair's interaction log p, in pair order.
std::vector<std::pair<double, std::pair<int, int>>> AllLogP(const Genotypes& g) {
  std::vector<std::pair<double, std::pair<int, int>>> all;
  for (std::size_t a = 0; a < g.calls.size(); ++a) {
    for (std::size_t b = a + 1; b < g.calls.size(); ++b) {
      const auto table = TableOf(g, a, b);
      const InteractionTest test = ComputeInteraction(table.data());
      all.push_back({LogUpperTail(test.statistic, test.df), {int(a), int(b)}});
    }
  }
  return all;
}

// The pairs (IDX_A, IDX_B: columns 11 and 12) of a table file, in its order.
std::vector<std::pair<int, int>> PairsInOrder(const fs::path& file) {
  std::vector<std::pair<int, int>> pairs;
  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  for (std::size_t r = 1; r < lines.size(); ++r) {
    if (lines[r].empty()) continue;
    const std::vector<std::string> f = SplitAt(lines[r], '\t');
    pairs.push_back({std::stoi(f[10]), std::stoi(f[11])});
  }
  return pairs;
}

PairSet BruteForce(const Genotypes& g, double level) {
  PairSet wanted;
  for (std::size_t a = 0; a < g.calls.size(); ++a) {
    for (std::size_t b = a + 1; b < g.calls.size(); ++b) {
      const auto table = TableOf(g, a, b);
      const InteractionTest test = ComputeInteraction(table.data());
      if (LogUpperTail(test.statistic, test.df) <= std::log(level)) wanted[{int(a), int(b)}] = test;
    }
  }
  return wanted;
}

// The pairs of a pairs.tsv, with the interaction columns checked against `wanted`.
std::set<std::pair<int, int>> RecordedPairs(const fs::path& file, const PairSet& wanted) {
  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  const std::vector<std::string> header = SplitAt(lines.at(0), '\t');
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 0; c < header.size(); ++c) column[header[c]] = c;
  EXPECT_EQ(column.count("P_INTERACTION"), 1u);
  EXPECT_EQ(column["INTERACTION"], column["P_FULL"] + 1);
  std::set<std::pair<int, int>> pairs;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    if (lines[r].empty()) continue;
    const std::vector<std::string> f = SplitAt(lines[r], '\t');
    const std::pair<int, int> pair{std::stoi(f[column["IDX_A"]]), std::stoi(f[column["IDX_B"]])};
    pairs.insert(pair);
    const auto w = wanted.find(pair);
    if (w == wanted.end()) continue;
    EXPECT_EQ(f[column["INTERACTION"]], FormatStatistic(w->second.statistic)) << pair.first << " " << pair.second;
    EXPECT_EQ(f[column["DF_INTERACTION"]], std::to_string(w->second.df));
    EXPECT_EQ(f[column["P_INTERACTION"]], FormatPValue(LogUpperTail(w->second.statistic, w->second.df)));
  }
  return pairs;
}

std::set<std::pair<int, int>> KeysOf(const PairSet& s) {
  std::set<std::pair<int, int>> keys;
  for (const auto& [pair, test] : s) keys.insert(pair);
  return keys;
}

// Only the interaction records: the other tests' thresholds out of reach, every pair tested.
const std::vector<std::string> kInteractionOnly = {"--interaction", "--marginal-gate", "none",
                                                   "--partial-threshold", "1e9", "--full-threshold", "1e9",
                                                   "--out", "t", "--threads", "3"};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

TEST(InteractionScreenTest, RecordsEveryPairMeetingTheLevelOnTextData) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--samples", "400", "--snps", "260", "--planted", "5",
                                            "--planted-effect", "0.7", "--seed", "22"});
  const Genotypes g = ReadText(dir / "data1.txt");
  ASSERT_EQ(g.calls.size(), 260u);
  // A level that many null pairs meet, and the default one (every pair tested here).
  for (const double level : {1e-3, 0.05 / (260.0 * 259.0 / 2.0)}) {
    const PairSet wanted = BruteForce(g, level);
    const bool byDefault = level < 1e-4;
    if (!byDefault) {
      ASSERT_GT(wanted.size(), 20u);
    }
    std::vector<std::string> options = With(kInteractionOnly, {"--top-interaction", "40"});
    if (!byDefault) options = With(options, {"--interaction-p", "0.001"});
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(RecordedPairs(dir / "t.pairs.tsv", wanted), KeysOf(wanted)) << level;
    // The top list: the 40 smallest log p over every pair, ties in pair order.
    auto all = AllLogP(g);
    std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::pair<int, int>> first;
    for (std::size_t i = 0; i < 40; ++i) first.push_back(all[i].second);
    EXPECT_EQ(PairsInOrder(dir / "t.top-interaction.tsv"), first) << level;

    // The literal engine, in this process, under the same rule.
    RecordRule rule;
    rule.marginalGate = std::numeric_limits<double>::infinity();
    rule.partialThreshold = rule.fullThreshold = 1e9;
    rule.interaction = true;
    if (!byDefault) rule.interactionP = 1e-3;
    const fs::path list = dir / "filenamelist.txt";
    StreamingTextReader reader(list.string());
    LiteralCounting literal;
    SilentRunLog log;
    RunSetup setup;
    setup.reader = &reader;
    setup.counting = &literal;
    setup.rule = rule;
    setup.log = &log;
    setup.writeSpecifiedFiles = false;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    const RunOutcome outcome = RunScreen(setup);
    fs::current_path(here);
    std::set<std::pair<int, int>> literalPairs;
    for (std::int32_t r = 0; r < outcome.records->count(); ++r) {
      literalPairs.insert({outcome.records->snpA(r), outcome.records->snpB(r)});
    }
    EXPECT_EQ(literalPairs, KeysOf(wanted)) << level;
  }
}

TEST(InteractionScreenTest, RecordsEveryPairMeetingTheLevelWithMissingCalls) {
  ScratchDir dir;
  testing_support::MakeDataSet(dir.path(), {"--format", "bed", "--samples", "500", "--snps", "220", "--missing",
                                            "0.08", "--planted", "4", "--planted-effect", "0.7", "--seed", "23"});
  const Genotypes g = ReadBed(dir / "data");
  ASSERT_EQ(g.calls.size(), 220u);
  const PairSet wanted = BruteForce(g, 1e-3);
  ASSERT_GT(wanted.size(), 10u);
  const RunResult run =
      RunProgram(PAIRSCREEN_MT_BIN, dir.path(), With(kInteractionOnly, {"--bfile", "data", "--interaction-p", "1e-3"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(RecordedPairs(dir / "t.pairs.tsv", wanted), KeysOf(wanted));
}

// Every counting kernel this CPU runs brings its own build of the first filter: each one
// keeps every pair the interaction wants, with complete data and with missing calls.
TEST(InteractionScreenTest, EveryKernelRecordsTheSamePairs) {
  ScratchDir text, bed;
  testing_support::MakeDataSet(text.path(), {"--samples", "300", "--snps", "200", "--planted", "4",
                                             "--planted-effect", "0.7", "--seed", "24"});
  testing_support::MakeDataSet(bed.path(), {"--format", "bed", "--samples", "300", "--snps", "180", "--missing",
                                            "0.06", "--planted", "4", "--planted-effect", "0.7", "--seed", "25"});
  const PairSet wantedText = BruteForce(ReadText(text / "data1.txt"), 1e-3);
  const PairSet wantedBed = BruteForce(ReadBed(bed / "data"), 1e-3);
  ASSERT_GT(wantedText.size(), 5u);
  ASSERT_GT(wantedBed.size(), 5u);
  for (const PairCountKernel& kernel : AvailablePairCountKernels()) {
    const std::vector<std::string> options =
        With(kInteractionOnly, {"--interaction-p", "1e-3", "--kernel", std::string(kernel.name)});
    const RunResult fromText = RunProgram(PAIRSCREEN_MT_BIN, text.path(), options);
    ASSERT_EQ(fromText.exitStatus, 0) << fromText.err;
    EXPECT_EQ(RecordedPairs(text / "t.pairs.tsv", wantedText), KeysOf(wantedText)) << kernel.name;
    const RunResult fromBed = RunProgram(PAIRSCREEN_MT_BIN, bed.path(), With(options, {"--bfile", "data"}));
    ASSERT_EQ(fromBed.exitStatus, 0) << fromBed.err;
    EXPECT_EQ(RecordedPairs(bed / "t.pairs.tsv", wantedBed), KeysOf(wantedBed)) << kernel.name;
  }
}

TEST(InteractionScreenTest, BadCommandLinesAreRefusedInOneLine) {
  const std::vector<std::vector<std::string>> refused = {
      {"--out", "t", "--interaction", "--interaction-p", "0"},
      {"--out", "t", "--interaction", "--interaction-p", "1.5"},
      {"--out", "t", "--interaction", "--interaction-p", "-0.1"},
      {"--out", "t", "--interaction", "--interaction-p", "abc"},
      {"--out", "t", "--interaction", "--interaction-p", "nan"},
      {"--out", "t", "--interaction-p", "0.01"},
      {"--out", "t", "--top-interaction", "5"},
      {"--out", "t", "--interaction", "--top-interaction", "0"},
      {"--interaction"},
      {"--out", "t", "--marginal-gate", "nones"},
      {"--out", "t", "--marginal-gate", "inf"},
  };
  for (const auto& arguments : refused) {
    ScratchDir dir;
    testing_support::CopyExampleDataSet(dir.path());
    const auto before = testing_support::DirectorySnapshot(dir.path());
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
    std::string shown;
    for (const auto& a : arguments) shown += a + " ";
    EXPECT_EQ(run.exitStatus, 2) << shown;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << shown << run.err;
    EXPECT_EQ(testing_support::DirectorySnapshot(dir.path()), before) << shown;
  }
}

}  // namespace
}  // namespace pairscreen
