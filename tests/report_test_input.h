#pragma once
// Inputs of the report page tests: a tiny hand-made run, a generated large one
// (deterministic pseudo-random) and runs at the edges (no pairs, one chromosome, no
// positions, NaN p-values); and two readers of the page's text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "report/page/report_input.h"

namespace report_test {

using pairscreen::ReportInput;
using pairscreen::ReportPair;
using pairscreen::ReportSnp;

inline ReportInput RunDescription() {
  ReportInput input;
  input.prefix = "study";
  input.version = "1.0.0";
  input.commandLine = "pairscreen-mt --prefix study data1.txt data2.txt";
  input.inputFiles = {"data1.txt", "data2.txt"};
  input.samples = 400;
  input.cases = 182;
  input.controls = 218;
  input.thresholds = {{"marginal gate (below)", "30"}, {"partial test (above)", "40"}, {"full test (above)", "60"}};
  input.runSeconds = 12.5;
  return input;
}

inline ReportPair Pair(std::int32_t a, std::int32_t b, double full, double logPFull) {
  ReportPair pair;
  pair.idxA = a;
  pair.idxB = b;
  pair.partialA = full * 0.6;
  pair.partialB = full * 0.55;
  pair.full = full;
  pair.dfA = 4;
  pair.dfB = 4;
  pair.dfFull = 8;
  pair.logPA = logPFull * 0.6;
  pair.logPB = logPFull * 0.55;
  pair.logPFull = logPFull;
  pair.nCase = 180;
  pair.nCtrl = 217;
  return pair;
}

// 12 SNPs on three chromosomes, marginal p-values of median 0.5 (the middle two are 0.45
// and 0.55), 5 recorded pairs, and a sample whose median p is 0.05.
inline ReportInput TinyInput() {
  ReportInput input = RunDescription();
  const double p[] = {0.9, 0.45, 0.2, 0.7, 0.01, 0.55, 0.3, 0.8, 0.6, 0.001, 0.4, 0.95};
  for (int i = 0; i < 12; ++i) {
    const std::string chr = std::to_string(1 + i / 4);
    input.snps.push_back({chr, "rs" + std::to_string(1000 + i), 10000 + 25000 * (i % 4), 3.5 + i, std::log(p[i]),
                          "A", "G"});
  }
  input.recorded = {Pair(0, 5, 75.0, std::log(2e-12)), Pair(1, 9, 130.0, -947.51385357475954),
                    Pair(2, 3, 61.0, std::log(4e-10)), Pair(4, 11, 64.5, std::log(9e-11)),
                    Pair(6, 8, 62.0, std::log(3e-10))};
  input.recorded[1].logPA = std::nan("");
  input.sampledLogPFull = {std::log(0.01), std::log(0.05), std::log(0.3)};
  input.sampleFraction = 0.05;
  input.pairsTested = 66;
  return input;
}

// A value in (0, 1) from the top 53 bits of a 64-bit draw: the same on every platform.
inline double Unit(std::mt19937_64& random) {
  return (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
}

// log p of n values of known median: half drawn below `median`, half above, the middle
// two equal to it (n even).
inline std::vector<double> LogPWithMedian(std::size_t n, double median, std::mt19937_64& random) {
  std::vector<double> logP;
  logP.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double p;
    if (i == n / 2 - 1 || i == n / 2) {
      p = median;
    } else if (i < n / 2) {
      p = median * Unit(random);
    } else {
      p = median + (1 - median) * Unit(random);
    }
    logP.push_back(std::log(p));
  }
  std::shuffle(logP.begin(), logP.end(), random);
  return logP;
}

// SNPs over 22 chromosomes with marginal p-values of median 0.5 (lambda 1) and a few
// strong ones; `pairs` recorded pairs of full-test p below 1e-9; a sample of `sampled`
// log p of median 0.45 (lambda 1.2543551869031198, from R).
inline ReportInput LargeInput(std::size_t snps, std::size_t pairs, std::size_t sampled) {
  std::mt19937_64 random(20240611);
  ReportInput input = RunDescription();
  const std::vector<double> marginal = LogPWithMedian(snps, 0.5, random);
  std::size_t lastChromosome = 0;
  std::int64_t position = 0;
  for (std::size_t i = 0; i < snps; ++i) {
    const std::size_t chromosome = 1 + i * 22 / snps;
    if (chromosome != lastChromosome) position = 0;
    lastChromosome = chromosome;
    position += 5000 + static_cast<std::int64_t>(random() % 20000);
    double logP = marginal[i];
    // A few strong SNPs, each replacing one below the median, so that the median stays.
    if (i % 1979 == 7 && logP < std::log(0.5)) logP = std::log(1e-7) * (1 + Unit(random));
    input.snps.push_back({std::to_string(chromosome), "rs" + std::to_string(100000 + i), position, -2 * logP, logP, "C", "T"});
  }
  for (std::size_t r = 0; r < pairs; ++r) {
    auto a = static_cast<std::int32_t>(random() % (snps - 1));
    auto b = static_cast<std::int32_t>(a + 1 + random() % (snps - 1 - static_cast<std::size_t>(a)));
    const double logP = std::log(1e-9) - 40 * Unit(random) * Unit(random);
    input.recorded.push_back(Pair(a, b, -2 * logP, logP));
  }
  input.sampledLogPFull = LogPWithMedian(sampled, 0.45, random);
  input.pairsTested = static_cast<std::int64_t>(snps) * static_cast<std::int64_t>(snps - 1) / 2;
  input.sampleFraction = static_cast<double>(sampled) / static_cast<double>(input.pairsTested);
  input.runSeconds = 3725;
  return input;
}

// The text format: no chromosomes, IDs or positions; no pairs recorded; some NaN p-values.
inline ReportInput EdgeInput() {
  ReportInput input = RunDescription();
  input.inputFiles = {"only.txt"};
  for (int i = 0; i < 40; ++i) {
    const double logP = i % 7 == 3 ? std::nan("") : std::log((i + 0.5) / 40.0);
    input.snps.push_back({"", "", -1, -2 * logP, logP, "", ""});
  }
  input.sampledLogPFull = {std::nan(""), std::log(0.2), std::log(0.7)};
  input.pairsTested = 780;
  input.sampleFraction = 3.0 / 780;
  return input;
}

// How often `what` occurs in `text`.
inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The value of `attribute` on the element of the given id, "(missing)" when there is none.
inline std::string AttributeOf(const std::string& page, const std::string& id, const std::string& attribute) {
  const std::regex pattern("id=\"" + id + "\"[^>]*\\s" + attribute + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(page, match, pattern) ? match[1].str() : "(missing)";
}

}  // namespace report_test
