// Missing calls through the whole program: every pair's statistics must be exactly those
// the shared statistics code gives for the table of the samples called for both SNPs, on
// that table's own margins, whatever the kernel and the thread count; each SNP's marginal
// test is of its own called samples. The reference decodes the .bed here, sample by
// sample, and counts each table cell by cell.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plink_reference.h"
#include "reference_statistics.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "test_support.h"

namespace testing_support {
namespace {

constexpr int kSamples = 1000;
constexpr int kSnps = 48;
constexpr double kGate = 30.0;

// How a data set's calls are made missing beyond make-dataset's --missing.
using CallEdit = std::function<void(Calls& calls, const std::vector<int>& groups)>;

struct MissingCase {
  std::string name;
  std::string missingRate;  // make-dataset --missing
  CallEdit edit;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

// Calls of SNP s in group k removed, every one or nine in ten.
void RemoveCalls(Calls& calls, const std::vector<int>& groups, int s, int k, bool all) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] == k && (all || i % 10 != 3)) calls[s][i] = kNoCall;
  }
}

const MissingCase kCases[] = {
    {"SpreadAtRandom", "0.05", [](Calls&, const std::vector<int>&) {}},
    {"ConcentratedInCases", "0",
     [](Calls& calls, const std::vector<int>& groups) {
       for (int s : {2, 9, 20, 33, 41}) RemoveCalls(calls, groups, s, 0, false);
     }},
    {"MostlyInOneSnp", "0",
     [](Calls& calls, const std::vector<int>& groups) {
       RemoveCalls(calls, groups, 11, 0, false);
       RemoveCalls(calls, groups, 11, 1, false);
     }},
    {"SnpsWithoutCallsOrWithOneGroupOnly", "0.02",
     [](Calls& calls, const std::vector<int>& groups) {
       RemoveCalls(calls, groups, 4, 0, true);
       RemoveCalls(calls, groups, 4, 1, true);
       RemoveCalls(calls, groups, 13, 0, true);  // called controls only
       RemoveCalls(calls, groups, 21, 1, true);  // called cases only
     }},
};

// In every case one SNP is pushed above the marginal gate (its cases' genotype 0 calls
// turned into 2), so that gating is tried with missing calls too.
constexpr int kSnpAboveGate = 30;
void PushAboveGate(Calls& calls, const std::vector<int>& groups) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] == 0 && calls[kSnpAboveGate][i] == 0) calls[kSnpAboveGate][i] = 2;
  }
}

struct Rule {
  std::string name;
  std::vector<std::string> options;
  double partial, full;
};

// Every gated pair recorded; the built-in rule; and a low rule that many pairs straddle,
// so that the fast filter's estimate is tried close to the cut.
const Rule kRules[] = {{"all gated pairs", {"--partial-threshold", "-1"}, -1, 60},
                       {"built-in rule", {}, 40, 60},
                       {"low thresholds", {"--partial-threshold", "11", "--full-threshold", "17"}, 11, 17}};

// What the reference expects of the data set.
struct Reference {
  std::vector<int> groups;
  Calls calls;
  std::vector<long double> marginalValue;  // not a number for a SNP without calls in both groups
};

Reference MakeReference(const ScratchDir& dir) {
  Reference r;
  r.groups = FamGroups(dir.Read("data.fam"));
  r.calls = ReadBedCalls(dir.Read("data.bed"), kSamples, kSnps);
  for (const std::vector<int>& snp : r.calls) {
    const auto count = CountCalls(snp, r.groups);
    long double c[2][3];
    for (int k = 0; k < 2; ++k) {
      for (int g = 0; g < 3; ++g) c[k][g] = static_cast<long double>(count[k][g]);
    }
    const bool bothGroups = c[0][0] + c[0][1] + c[0][2] > 0 && c[1][0] + c[1][1] + c[1][2] > 0;
    r.marginalValue.push_back(bothGroups ? ReferenceMarginal(c) : NAN);
  }
  return r;
}

// snps.tsv against the reference's own counts and marginal test of each SNP's called samples.
void ExpectSnpTable(const NamedTable& snps, const Reference& r) {
  ASSERT_EQ(snps.rows(), static_cast<std::size_t>(kSnps));
  ExpectSnpCallCounts(snps, r.calls, r.groups);
  for (int s = 0; s < kSnps; ++s) {
    SCOPED_TRACE("SNP " + std::to_string(s));
    const std::string& marginal = snps.at(s, "MARGINAL");
    if (std::isnan(r.marginalValue[s])) {
      EXPECT_EQ(marginal, "nan");
      EXPECT_EQ(snps.at(s, "P"), "nan");
      EXPECT_EQ(snps.at(s, "SCREENED"), "0");
      continue;
    }
    const long double expected = r.marginalValue[s];
    EXPECT_NEAR(std::stod(marginal), static_cast<double>(expected), std::max(1e-6 * static_cast<double>(expected), 1e-6));
    if (std::fabs(static_cast<double>(expected) - kGate) > 1e-3) {
      EXPECT_EQ(snps.at(s, "SCREENED"), expected < kGate ? "1" : "0");
    }
  }
}

class MissingCallsTest : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingCallsTest, EveryKernelAndThreadCountGivesTheStatisticsOfTheCalledSamples) {
  const MissingCase& c = GetParam();
  ScratchDir dir;
  const RunResult made = RunMakeDataset(dir.path(), {"--samples", std::to_string(kSamples), "--snps",
                                                     std::to_string(kSnps), "--planted", "3", "--seed", "29",
                                                     "--format", "bed", "--missing", c.missingRate});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  {
    const std::vector<int> groups = FamGroups(dir.Read("data.fam"));
    Calls calls = ReadBedCalls(dir.Read("data.bed"), kSamples, kSnps);
    c.edit(calls, groups);
    PushAboveGate(calls, groups);
    dir.Write("data.bed", WriteBedCalls(calls));
  }
  const Reference reference = MakeReference(dir);

  std::size_t recordedByBuiltInRule = 0;
  for (const pairscreen::PairCountKernel& kernel : pairscreen::AvailablePairCountKernels()) {
    for (const char* threads : {"1", "16"}) {
      for (const Rule& rule : kRules) {
        SCOPED_TRACE(std::string(kernel.name) + ", " + threads + " threads, " + rule.name);
        std::vector<std::string> arguments = {"--bfile", "data", "--out", "out", "--threads", threads,
                                              "--kernel", std::string(kernel.name)};
        arguments.insert(arguments.end(), rule.options.begin(), rule.options.end());
        const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const NamedTable snps(dir.Read("out.snps.tsv"));
        const NamedTable pairs(dir.Read("out.pairs.tsv"));
        ExpectSnpTable(snps, reference);
        EXPECT_EQ(snps.at(kSnpAboveGate, "SCREENED"), "0");
        ExpectRecordedPairs(pairs, snps, reference.calls, reference.groups, rule.partial, rule.full);
        if (rule.partial == 40) recordedByBuiltInRule = pairs.rows();
        if (HasFailure()) return;
      }
    }
  }
  // The planted pairs keep the built-in rule from being tried on no pair at all.
  EXPECT_GT(recordedByBuiltInRule, 0u);
}

INSTANTIATE_TEST_SUITE_P(Patterns, MissingCallsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace testing_support
