// The filters of samples and SNPs (--keep, --remove, --extract, --exclude, --chr,
// --from-bp/--to-bp, --mind, --geno, --maf, --max-maf, --hwe): the samples and SNPs left
// equal what the fixture's R script computed with snpStats and its own exact test, with
// SNPs and samples right at each cut, for a fileset and the same data as a VCF; shards
// merged give one run's files; bad values and files fail with one line. Also the exact
// Hardy-Weinberg test against an enumeration of its distribution, and the counting of
// packed calls against a literal loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/hardy_weinberg.h"
#include "formats/plink/filter_lists.h"
#include "formats/plink/packed_calls.h"
#include "plink_reference.h"
#include "share_support.h"
#include "test_support.h"

namespace testing_support {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(FIXTURES_DIR) / "filters";

// One line of scenarios.tsv: the options and what R left.
struct Scenario {
  // The counts and frequencies stay text, because they are compared as strings with the program's
  // tables; scenarios.tsv must therefore write them with the same digits. Entry i of each list
  // belongs to the SNP at entry i of idx.
  std::string name;
  std::vector<std::string> options;
  std::string cases, controls;
  std::vector<std::string> idx, nCase, nControl, maf, fMiss;
};

std::vector<Scenario> ReadScenarios() {
  std::vector<Scenario> scenarios;
  for (const std::string& line : SplitLines(ReadFile(kFixtures / "scenarios.tsv"))) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitAt(line, '\t');
    // The check comes before f[8] is read below. A malformed line throws and so fails the test,
    // where skipping it would quietly drop a scenario.
    if (f.size() != 9) throw std::runtime_error("scenarios.tsv: a line of " + std::to_string(f.size()) + " fields");
    scenarios.push_back({f[0], Tokens(f[1]), f[2], f[3], SplitAt(f[4], ','), SplitAt(f[5], ','), SplitAt(f[6], ','),
                         SplitAt(f[7], ','), SplitAt(f[8], ',')});
  }
  return scenarios;
}

// The fixture's lists copied where the runs are, so that options name them as R did.
void CopyLists(const ScratchDir& dir) {
  // copy_file throws when the target exists, so this is called once for each scratch directory,
  // before the program runs there.
  for (const char* name : {"keep.txt", "remove.txt", "extract.txt", "exclude.txt"}) {
    std::filesystem::copy_file(kFixtures / name, dir / name);
  }
}

std::vector<std::string> FilesetInput() { return {"--bfile", (kFixtures / "filters").string()}; }
// A VCF holds no phenotypes, so they come from a separate file, of which the column PHENO is
// picked.
std::vector<std::string> VcfInput() {
  return {"--vcf", (kFixtures / "filters.vcf").string(), "--pheno", (kFixtures / "filters.pheno").string(),
          "--pheno-name", "PHENO"};
}

// The first list is taken by value and extended, so the callers' option lists stay unchanged and
// can be used for several runs.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Column(const NamedTable& table, const std::string& name) {
  std::vector<std::string> values;
  for (std::size_t r = 0; r < table.rows(); ++r) values.push_back(table.at(r, name));
  return values;
}

// The value of "NAME: VALUE" in a run log.
std::string LogValue(const std::string& log, const std::string& name) {
  // The prefix must stand at the start of the line, and the first such line wins: "cases: 12"
  // gives "12" for the name cases. A missing line gives an empty string, which then fails the
  // comparison with the expected count.
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

// Each scenario runs four times, as fileset and as VCF, with one thread and with five, against the
// same expected strings. A result that depends on the format or on the number of threads therefore
// fails at least one of the runs.
TEST(Filters, LeaveTheSamplesAndSnpsRComputes) {
  for (const Scenario& s : ReadScenarios()) {
    for (const auto& [format, input] : {std::pair{"bfile", FilesetInput()}, std::pair{"vcf", VcfInput()}}) {
      for (const char* threads : {"1", "5"}) {
        SCOPED_TRACE(s.name + " " + format + " threads " + threads);
        ScratchDir dir;
        CopyLists(dir);
        // Every pair recorded: its IDX and IDs must be the input's.
        const RunResult run = RunProgram(
            PAIRSCREEN_MT_BIN, dir.path(),
            Joined(Joined(input, s.options),
                   {"--out", "f", "--threads", threads, "--marginal-gate", "none", "--partial-threshold", "-1"}));
        // An assertion and not an expectation, since the tables read next need not exist after a
        // failed run.
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const NamedTable snps(dir.Read("f.snps.tsv"));
        EXPECT_EQ(Column(snps, "IDX"), s.idx);
        EXPECT_EQ(Column(snps, "N_CASE"), s.nCase);
        EXPECT_EQ(Column(snps, "N_CTRL"), s.nControl);
        EXPECT_EQ(Column(snps, "MAF"), s.maf);
        EXPECT_EQ(Column(snps, "F_MISS"), s.fMiss);
        for (std::size_t r = 0; r < snps.rows(); ++r) {
          // The fixture's IDs follow from the input index: IDX 0 is rs1001 and IDX 4 is rs1005.
          // IDX must stay the position before filtering, so an ID looked up by the position among
          // the SNPs left would show here once an earlier SNP is removed.
          EXPECT_EQ(snps.at(r, "ID"), "rs" + std::to_string(1001 + std::stoi(snps.at(r, "IDX"))));
        }
        const std::string log = dir.Read("f.log");
        EXPECT_EQ(LogValue(log, "cases"), s.cases);
        EXPECT_EQ(LogValue(log, "controls"), s.controls);
        const NamedTable pairs(dir.Read("f.pairs.tsv"));
        // With no gate and a threshold of -1 no pair is held back, so n SNPs give n(n-1)/2 rows, 6
        // for 4 SNPs. The count is asserted first because the loop below reads that many rows.
        ASSERT_EQ(pairs.rows(), s.idx.size() * (s.idx.size() - 1) / 2);
        std::size_t row = 0;
        for (std::size_t a = 0; a < s.idx.size(); ++a) {
          // The row moves on with the inner index, which fixes the order of the pairs too: SNPs 0,
          // 2 and 5 must come as 0 2, 0 5, 2 5.
          for (std::size_t b = a + 1; b < s.idx.size(); ++b, ++row) {
            ASSERT_EQ(pairs.at(row, "IDX_A") + " " + pairs.at(row, "IDX_B"), s.idx[a] + " " + s.idx[b]);
            ASSERT_EQ(pairs.at(row, "ID_B"), "rs" + std::to_string(1001 + std::stoi(s.idx[b])));
          }
        }
      }
    }
  }
}

// Each filter's line, in the order they apply whatever the order of the options.
TEST(Filters, CountEachStepInTheLogInTheirOrder) {
  ScratchDir dir;
  CopyLists(dir);
  // The options start with --hwe and end with --keep, close to the reverse of the steps expected
  // below, so a log that followed the command line would fail. The cut 1e-4 is expected back as
  // 0.0001, a printed number and not the text typed.
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(),
                                   Joined(FilesetInput(), {"--hwe", "1e-4", "--maf", "0.1", "--geno", "0.05", "--mind",
                                                           "0.1", "--chr", "1-2", "--exclude", "exclude.txt", "--keep",
                                                           "keep.txt", "--out", "f", "--report"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> steps;
  for (const std::string& line : SplitLines(dir.Read("f.log"))) {
    // Cutting at the first colon leaves the filter and its value without the counts: "filter --chr
    // 1-2: removed 20" becomes "filter --chr 1-2".
    if (line.rfind("filter ", 0) == 0) steps.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"filter --keep keep.txt", "filter --exclude exclude.txt",
                                             "filter --chr 1-2", "filter --mind 0.1", "filter --geno 0.05",
                                             "filter --maf 0.1", "filter --hwe 0.0001"}));
  // keep.txt lists 150 of the 200 samples with a phenotype, and one IID alone.
  EXPECT_NE(dir.Read("f.log").find("filter --keep keep.txt: removed 49 of 200 samples, 151 left"), std::string::npos);
  // The same step lines are expected on standard error as in the log.
  EXPECT_NE(run.err.find("filter --chr 1-2: removed 20 of 57 SNPs, 37 left"), std::string::npos) << run.err;
  const std::string page = dir.Read("f.report.html");
  EXPECT_NE(page.find("<table id=\"filters\">"), std::string::npos);
  EXPECT_NE(page.find("--keep keep.txt</th><td>removed 49 samples, 151 left"), std::string::npos);
}

// The shards of a filtered run merge into that run's files, the follow-up of the merge
// reading the input again through the same filters; shards of runs with other filters
// do not merge.
TEST(Filters, ShardsMergedGiveTheFilesOfOneRun) {
  ScratchDir dir;
  CopyLists(dir);
  std::string covariates = "FID IID AGE\n";
  // The ages are fixed, so each run fits the same data: sample 1 gets 20 + 37 = 57 and sample 2
  // gets 20 + 74 % 50 = 44. As 37 and 50 share no factor, the ages run through all values from 20
  // to 69 before one repeats, and the covariate is not constant after --keep.
  for (int i = 1; i <= 202; ++i) {
    const std::string number = std::to_string(i);
    covariates.append("f").append(number).append(" i").append(number).append(" ");
    covariates.append(std::to_string(20 + (i * 37) % 50)).append("\n");
  }
  dir.Write("covar.txt", covariates);
  // The whole run and the shards share this list and differ just in --out and --shard, so any
  // difference in the tables comes from the splitting and merging.
  const std::vector<std::string> options =
      Joined(FilesetInput(), {"--keep", "keep.txt", "--chr", "1-3", "--maf", "0.1", "--hwe", "1e-4", "--marginal-gate",
                              "none", "--partial-threshold", "5", "--top", "20", "--covar", "covar.txt"});
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), Joined(options, {"--out", "whole"})).exitStatus, 0);
  // All three shards use the same --out name, which is the name the merge is given to find them.
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard = RunProgram(PAIRSCREEN_MT_BIN, dir.path(),
                                       Joined(options, {"--out", "t", "--shard", std::to_string(k) + "/3"}));
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
  }
  // The merge gets no input, filter or covariate option; what it needs of them has to come from
  // the shards.
  const RunResult merge = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "t"});
  ASSERT_EQ(merge.exitStatus, 0) << merge.err;
  // The tables are compared as whole texts, so the order of rows and the digits must agree as well
  // as the values. The logs are not compared.
  for (const char* table : {".pairs.tsv", ".snps.tsv", ".top.tsv"}) {
    EXPECT_EQ(dir.Read(std::string("t") + table), dir.Read(std::string("whole") + table)) << table;
  }
  EXPECT_NE(dir.Read("t.log").find("filter --maf 0.1: removed"), std::string::npos);

  // Shard 2 of a run with another --maf.
  std::vector<std::string> other = options;
  *(std::find(other.begin(), other.end(), "--maf") + 1) = "0.2";
  // The line above puts 0.2 after --maf, which works because the list holds that option followed
  // by its value. This run has the name and the number of the earlier shard 2, so the merge meets
  // it between shards 1 and 3 of the first run.
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), Joined(other, {"--out", "t", "--shard", "2/3"})).exitStatus, 0);
  const RunResult refused = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "t"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("from another run"), std::string::npos) << refused.err;
}

TEST(Filters, MpiRanksGiveTheFilesOfOneRun) {
#ifndef PAIRSCREEN_MPI_BIN
  // A skip is reported as such, so a build without MPI does not look as if this comparison had
  // passed.
  GTEST_SKIP() << "pairscreen-mpi was not built (no MPI found)";
#else
  const std::string mpirun = share_testing::FindMpirun();
  if (mpirun.empty()) GTEST_SKIP() << "mpirun is not on PATH";
  ScratchDir dir;
  CopyLists(dir);
  // Each of the three ranks works with two threads, so the tables must not depend on either level
  // of splitting.
  const std::vector<std::string> options =
      Joined(FilesetInput(), {"--remove", "remove.txt", "--geno", "0.05", "--mind", "0.1", "--marginal-gate", "none",
                              "--partial-threshold", "2", "--threads", "2"});
  // The reference comes from the threaded program with the same options, not from a run of one
  // rank.
  ASSERT_EQ(RunProgram(PAIRSCREEN_MT_BIN, dir.path(), Joined(options, {"--out", "whole"})).exitStatus, 0);
  const RunResult ranks = RunProgram(
      mpirun, dir.path(), share_testing::MpirunArguments(3, PAIRSCREEN_MPI_BIN, Joined(options, {"--out", "mpi"})));
  ASSERT_EQ(ranks.exitStatus, 0) << ranks.err;
  for (const char* table : {".pairs.tsv", ".snps.tsv"}) {
    EXPECT_EQ(dir.Read(std::string("mpi") + table), dir.Read(std::string("whole") + table)) << table;
  }
#endif
}

// In the table, status 1 goes with faults in list files and with filters that leave no case or no
// SNP. Status 2 goes with faults in option values, including a chromosome the input does not have.
struct BadFilter {
  const char* name;
  std::vector<std::string> options;
  int status;
  std::string message;  // a part of the one error line
};

TEST(Filters, RefuseBadValuesAndFilesInOneLine) {
  const std::vector<BadFilter> cases = {
      {"ids-naming-no-snp", {"--extract", "absent.txt"}, 1, "absent.txt: none of its 2 IDs names a SNP of"},
      {"samples-naming-no-sample", {"--keep", "nobody.txt"}, 1, "nobody.txt: none of its 1 lines names a sample of"},
      {"every-case-removed", {"--keep", "controls.txt"}, 1, "--keep controls.txt: no case is left (0 cases, 2 controls)"},
      {"every-snp-removed", {"--maf", "0.5"}, 1, "--maf 0.5: no SNP of"},
      {"three-fields", {"--remove", "three.txt"}, 1, "three.txt:2: expected FID IID or IID alone, found 3 fields"},
      {"from-bp-without-chr", {"--from-bp", "100"}, 2, "--from-bp and --to-bp need one chromosome in --chr"},
      {"from-bp-with-two-chr", {"--chr", "1-2", "--to-bp", "100"}, 2, "need one chromosome in --chr, not '1-2'"},
      {"from-after-to", {"--chr", "1", "--from-bp", "9", "--to-bp", "8"}, 2, "--from-bp 9 is after --to-bp 8"},
      {"maf-above-half", {"--maf", "0.6"}, 2, "--maf"},
      {"maf-below-zero", {"--maf", "-0.1"}, 2, "--maf"},
      {"maf-above-max-maf", {"--maf", "0.3", "--max-maf", "0.2"}, 2, "--maf is above --max-maf"},
      {"geno-above-one", {"--geno", "1.5"}, 2, "--geno"},
      {"unknown-chromosome", {"--chr", "1,chrY"}, 2, "no SNP of"},
      {"empty-chromosome", {"--chr", "1,,2"}, 2, "--chr '1,,2' has an empty item"},
      {"backwards-range", {"--chr", "5-2"}, 2, "'5-2' is not a range of chromosome numbers"},
  };
  for (const BadFilter& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write({{"absent.txt", "rs1\nrs2\n"}, {"nobody.txt", "f9 nobody\n"}, {"controls.txt", "f150 i150\ni160\n"},
               {"three.txt", "f1 i1\nf2 i2 x\n"}});
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), Joined(Joined(FilesetInput(), c.options), {"--out", "f"}));
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    // One fault gives exactly one line, so neither a progress message nor a second error may go
    // with it.
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refused run leaves neither tables nor log, so an output file cannot be mistaken for the
    // result of a finished run.
    for (const char* table : {"f.pairs.tsv", "f.snps.tsv", "f.log"}) EXPECT_FALSE(dir.Exists(table)) << table;
  }
  // The unknown chromosome is named, with those the input has.
  ScratchDir dir;
  // The option says chrY but the message says 'Y': names are reported without the prefix.
  const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), Joined(FilesetInput(), {"--chr", "1,chrY", "--out", "f"}));
  EXPECT_NE(run.err.find("is on chromosome 'Y' (its chromosomes: 1, 2, 3, X)"), std::string::npos) << run.err;
  // The text format has no IDs to filter by.
  CopyExampleDataSet(dir.path());
  // No input option is given here, so the program takes the example data copied into its
  // directory.
  const RunResult text = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--maf", "0.1", "--out", "f"});
  EXPECT_EQ(text.exitStatus, 2);
  EXPECT_NE(text.err.find("--maf needs --bfile or --vcf"), std::string::npos) << text.err;
}

// The input's chromosome names, prefixed or not, against lists prefixed or not.
TEST(ChromosomeList, MatchesNamesAndRangesWithOrWithoutChr) {
  struct Case {
    const char* list;
    const char* chr;
    bool held;
  };
  // Lists and names are tried with and without the prefix on either side. The pairs 10 with 1 and
  // 1 with 10 fail if names are compared by their beginnings, and 23 must not pass for X.
  for (const Case& c : std::vector<Case>{{"1-22,X", "chr5", true},  {"1-22,X", "5", true},     {"1-22,X", "X", true},
                                         {"1-22,X", "chrX", true},  {"1-22,X", "23", false},   {"1-22,X", "Y", false},
                                         {"chr2-chr3", "3", true},  {"chr2-chr3", "chr4", false}, {"MT", "chrMT", true},
                                         {"chrMT", "MT", true},     {"10", "1", false},       {"1", "10", false}}) {
    EXPECT_EQ(pairscreen::ChromosomeList(c.list).Holds(c.chr), c.held) << c.list << " " << c.chr;
  }
  EXPECT_TRUE(pairscreen::ChromosomeList("chr7").single());
  // The options --from-bp and --to-bp need a list of one chromosome, since positions mean little
  // across several.
  EXPECT_FALSE(pairscreen::ChromosomeList("7,8").single());
  // The range 1-3 counts as matched because chr1 lies in it, although 2 and 3 are absent. The
  // items without a match come back in list order and without the prefix, so chrZ is given as Z.
  EXPECT_EQ(pairscreen::ChromosomeList("1-3,Y,chrZ").Unmatched({"chr1", "X"}), (std::vector<std::string>{"Y", "Z"}));
}

// ---- The exact test and the counting, against independent computations ----------------

// The probability of each heterozygote count given the allele counts, from its closed
// form in log factorials, summed over the counts at most as likely as the observed one.
double EnumeratedHweP(int hom1, int het, int hom2) {
  const int n = hom1 + het + hom2;
  // The number of copies of the rarer allele, two for each of its homozygotes and one for each
  // heterozygote. Counts 1, 2, 3 give n = 6 and rare = 4.
  const int rare = 2 * std::min(hom1, hom2) + het;
  const auto logProbability = [&](int h) {
    // Once h is chosen, the allele counts fix both homozygote counts. With n = 6 and rare = 4, h =
    // 2 gives r = 1 and c = 3, the observed table again.
    const int r = (rare - h) / 2, c = n - h - r;
    // lgamma(n + 1) is the logarithm of n factorial. Working in logarithms is necessary because a
    // double overflows past 170 factorial and the tests go up to 5015 samples.
    return std::lgamma(n + 1.0) - std::lgamma(r + 1.0) - std::lgamma(h + 1.0) - std::lgamma(c + 1.0) + h * std::log(2.0) +
           std::lgamma(rare + 1.0) + std::lgamma(2.0 * n - rare + 1.0) - std::lgamma(2.0 * n + 1.0);
  };
  const double observed = logProbability(het);
  double p = 0;
  // Heterozygotes use up one rare copy each and homozygotes two, so h has the parity of rare and
  // moves in steps of 2: for rare = 4 the counts are 0, 2 and 4.
  for (int h = rare % 2; h <= std::min(rare, 2 * n - rare); h += 2) {
    // The small margin keeps counts that are exactly as likely as the observed one in the sum when
    // rounding puts their logarithms slightly above it.
    if (logProbability(h) <= observed + 1e-9) p += std::exp(logProbability(h));
  }
  // Rounding can carry a full sum just past 1.
  return std::min(p, 1.0);
}

TEST(HardyWeinbergExactTest, EqualsTheEnumeratedDistribution) {
  // The same scratch vector serves calls of many sizes, so a result that depended on what an
  // earlier call left in it would differ from the enumeration.
  std::vector<double> scratch;
  for (int hom1 = 0; hom1 <= 12; ++hom1) {
    for (int het = 0; het <= 12; ++het) {
      for (int hom2 = 0; hom2 <= 12; ++hom2) {
        if (hom1 + het + hom2 == 0) continue;
        EXPECT_NEAR(pairscreen::HardyWeinbergExactP(hom1, het, hom2, scratch), EnumeratedHweP(hom1, het, hom2), 1e-9)
            << hom1 << " " << het << " " << hom2;
      }
    }
  }
  // Larger samples than the loop reaches, with too few heterozygotes in the first two and a
  // balanced table in the third.
  for (const auto& [hom1, het, hom2] : {std::tuple{620, 240, 140}, std::tuple{5000, 10, 5}, std::tuple{300, 400, 300}}) {
    EXPECT_NEAR(pairscreen::HardyWeinbergExactP(hom1, het, hom2, scratch), EnumeratedHweP(hom1, het, hom2), 1e-9);
  }
  // With no samples at all the result is defined as 1.
  EXPECT_EQ(pairscreen::HardyWeinbergExactP(0, 0, 0, scratch), 1.0);
  // Without a copy of the other allele just one heterozygote count, 0, is possible, so its
  // probability is exactly 1.
  EXPECT_EQ(pairscreen::HardyWeinbergExactP(7, 0, 0, scratch), 1.0);
}

TEST(PackedCallCounts, EqualALiteralLoop) {
  // The fixed seed makes a failure repeat with the same calls and groups.
  std::mt19937 random(7);
  // The sizes lie on and beside the boundaries of 4 calls to a byte and 32 to a mask word, where a
  // partly filled end is easily miscounted.
  for (const int samples : {1, 3, 4, 5, 31, 32, 33, 64, 65, 127, 200}) {
    SCOPED_TRACE("samples " + std::to_string(samples));
    const int bytesPerSnp = (samples + 3) / 4;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bytesPerSnp));
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // Clears the bits past the last sample. For 5 samples the last byte holds one call, and the
    // mask (1 << 2) - 1 = 3 keeps its two low bits; with a multiple of 4 the byte is full and is
    // kept whole.
    bytes.back() &= static_cast<std::uint8_t>(samples % 4 == 0 ? 0xff : (1 << (2 * (samples % 4))) - 1);
    std::vector<pairscreen::PlinkSample> people(static_cast<std::size_t>(samples));
    // The groups are -1, 0 and 1. Samples of group -1 are in neither mask and must not be counted
    // anywhere.
    for (auto& person : people) person.group = static_cast<std::int32_t>(random() % 3) - 1;
    const std::vector<pairscreen::SampleMask> masks = {
        pairscreen::MaskOfSamples(people, [](const pairscreen::PlinkSample& s) { return s.group == 0; }),
        pairscreen::MaskOfSamples(people, [](const pairscreen::PlinkSample& s) { return s.group == 1; })};
    pairscreen::GenotypeCounts counts[2];
    pairscreen::CountGenotypes(bytes.data(), bytesPerSnp, masks, counts);
    // There are 32 counters for each word of the mask, which is more than the number of samples
    // when the last word is partly filled. They start at 0, so one call leaves 0 or 1 in each.
    std::vector<std::int32_t> missing(masks[0].words.size() * 32, 0);
    pairscreen::AddMissingCalls(bytes.data(), bytesPerSnp, masks[1], missing.data());
    std::int64_t expected[2][3] = {};
    for (int i = 0; i < samples; ++i) {
      // Samples fill a byte from its low bits up: sample 6 is in byte 1, shifted by 4.
      const int code = (bytes[static_cast<std::size_t>(i / 4)] >> (2 * (i % 4))) & 3;
      const int group = people[static_cast<std::size_t>(i)].group;
      // Just masks[1] was passed, so a missing call counts for group 1 alone.
      EXPECT_EQ(missing[static_cast<std::size_t>(i)], group == 1 && code == 1 ? 1 : 0) << i;
      if (group < 0 || code == 1) continue;
      // Code 1 is a missing call and was skipped above, so the codes 0, 2 and 3 become genotypes
      // 0, 1 and 2.
      ++expected[group][code == 0 ? 0 : code - 1];
    }
    for (int k = 0; k < 2; ++k) {
      for (int g = 0; g < 3; ++g) EXPECT_EQ(counts[k].genotype[g], expected[k][g]) << k << " " << g;
    }
  }
}

}  // namespace
}  // namespace testing_support
