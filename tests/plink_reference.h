#pragma once
// Independent references for the tests of PLINK filesets: a per-sample reader and writer
// of .bed bytes (nothing of the program's decoder), each pair's 2 x 3 x 3 table counted
// sample by sample over the samples called for both SNPs, its statistics from the shared
// statistics code on margins computed here, and the named tables read back by column.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/statistics.h"

namespace testing_support {

constexpr int kNoCall = -1;

// Genotype calls: calls[snp][sample], samples in .fam order, kNoCall for a missing call.
using Calls = std::vector<std::vector<int>>;

// A sample's group from its phenotype value: 0 case ("2"), 1 control ("1"), -1 left out.
inline int GroupOfPhenotypeValue(const std::string& value) {
  return value == "2" ? 0 : value == "1" ? 1 : -1;
}

// The groups of the samples of a .fam, in file order.
inline std::vector<int> FamGroups(const std::string& fam) {
  std::vector<int> groups;
  std::istringstream lines(fam);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string field[6];
    for (std::string& f : field) fields >> f;
    if (!field[0].empty()) groups.push_back(GroupOfPhenotypeValue(field[5]));
  }
  return groups;
}

// .bed 2-bit values, low bits first: 00 two copies of A1, 10 one, 11 none, 01 no call.
inline int CallOfBedValue(unsigned value) {
  switch (value) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return kNoCall;
  }
}
inline unsigned BedValueOfCall(int call) {
  switch (call) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 3;
    default: return 1;
  }
}

inline Calls ReadBedCalls(const std::string& bed, int samples, int snps) {
  const std::size_t bytesPerSnp = (static_cast<std::size_t>(samples) + 3) / 4;
  if (bed.size() != 3 + bytesPerSnp * static_cast<std::size_t>(snps)) throw std::runtime_error("bad .bed size");
  Calls calls(static_cast<std::size_t>(snps), std::vector<int>(static_cast<std::size_t>(samples)));
  for (int s = 0; s < snps; ++s) {
    for (int i = 0; i < samples; ++i) {
      const unsigned char byte = static_cast<unsigned char>(bed[3 + s * bytesPerSnp + i / 4]);
      calls[s][i] = CallOfBedValue((byte >> (2 * (i % 4))) & 3u);
    }
  }
  return calls;
}

inline std::string WriteBedCalls(const Calls& calls) {
  std::string bed("\x6c\x1b\x01", 3);
  for (const std::vector<int>& snp : calls) {
    std::string bytes((snp.size() + 3) / 4, '\0');
    for (std::size_t i = 0; i < snp.size(); ++i) {
      bytes[i / 4] = static_cast<char>(static_cast<unsigned char>(bytes[i / 4]) | (BedValueOfCall(snp[i]) << (2 * (i % 4))));
    }
    bed += bytes;
  }
  return bed;
}

// One SNP's called samples by group and genotype.
inline std::array<std::array<std::int64_t, 3>, 2> CountCalls(const std::vector<int>& snp, const std::vector<int>& groups) {
  std::array<std::array<std::int64_t, 3>, 2> count{};
  for (std::size_t i = 0; i < snp.size(); ++i) {
    if (groups[i] >= 0 && snp[i] != kNoCall) ++count[groups[i]][snp[i]];
  }
  return count;
}

// A pair's table, cell (k, i, j) at 9k + 3i + j, over the samples called for both.
using CellTable = std::array<std::int32_t, 18>;

inline CellTable CountPairCells(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& groups) {
  CellTable table{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (groups[i] >= 0 && a[i] != kNoCall && b[i] != kNoCall) ++table[9 * groups[i] + 3 * a[i] + b[i]];
  }
  return table;
}

struct ExpectedPair {
  std::int32_t ncase = 0, nctrl = 0;
  pairscreen::PairStatistics statistics{};
};

// The statistics of the table on its own margins. The GenotypeCounts record of a SNP:
// totals of genotypes 0, 1, 2, then (cases, controls) of genotype 0, 1 and 2.
inline ExpectedPair ExpectedPairOf(const CellTable& t) {
  std::int32_t countsA[9] = {}, countsB[9] = {};
  ExpectedPair expected;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::int32_t cell = t[9 * k + 3 * i + j];
        countsA[i] += cell;
        countsB[j] += cell;
        countsA[3 + 2 * i + k] += cell;
        countsB[3 + 2 * j + k] += cell;
        (k == 0 ? expected.ncase : expected.nctrl) += cell;
      }
    }
  }
  expected.statistics = pairscreen::ComputePairStatistics(t.data(), countsA, countsB, expected.ncase, expected.nctrl,
                                                          expected.ncase + expected.nctrl);
  return expected;
}

// A statistic as the tables print it.
inline std::string TableText(double value) {
  if (std::isnan(value)) return "nan";
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// A named table: a header line starting with '#', tab-separated rows.
class NamedTable {
 public:
  explicit NamedTable(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line.empty() || line[0] != '#') throw std::runtime_error("no header line");
    columns_ = Split(line.substr(1));
    while (std::getline(lines, line)) {
      rows_.push_back(Split(line));
      if (rows_.back().size() != columns_.size()) throw std::runtime_error("row of another width: " + line);
    }
  }
  std::size_t rows() const { return rows_.size(); }
  const std::string& at(std::size_t row, const std::string& column) const {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] == column) return rows_.at(row)[c];
    }
    throw std::runtime_error("no column " + column);
  }

 private:
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) return fields;
      start = tab + 1;
    }
  }
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// The rows of a pairs table by (IDX_A, IDX_B).
inline std::map<std::pair<int, int>, std::size_t> PairRows(const NamedTable& pairs) {
  std::map<std::pair<int, int>, std::size_t> rows;
  for (std::size_t r = 0; r < pairs.rows(); ++r) {
    rows[{std::stoi(pairs.at(r, "IDX_A")), std::stoi(pairs.at(r, "IDX_B"))}] = r;
  }
  return rows;
}

// snps.tsv's N_CASE, N_CTRL and FREQ_* against each SNP's called samples. FREQ_* is the
// frequency of A2, the allele genotype code 2 is two copies of.
inline void ExpectSnpCallCounts(const NamedTable& snps, const Calls& calls, const std::vector<int>& groups) {
  ASSERT_EQ(snps.rows(), calls.size());
  for (std::size_t s = 0; s < calls.size(); ++s) {
    SCOPED_TRACE("SNP " + std::to_string(s));
    EXPECT_EQ(snps.at(s, "IDX"), std::to_string(s));
    const auto count = CountCalls(calls[s], groups);
    for (int k = 0; k < 2; ++k) {
      const std::int64_t called = count[k][0] + count[k][1] + count[k][2];
      EXPECT_EQ(snps.at(s, k == 0 ? "N_CASE" : "N_CTRL"), std::to_string(called));
      const std::string& frequency = snps.at(s, k == 0 ? "FREQ_CASE" : "FREQ_CTRL");
      if (called == 0) {
        EXPECT_EQ(frequency, "NA");
      } else {
        EXPECT_NEAR(std::stod(frequency), (static_cast<double>(count[k][1]) + 2.0 * static_cast<double>(count[k][2])) /
                                              (2.0 * static_cast<double>(called)), 5e-7);
      }
    }
  }
}

// pairs.tsv: exactly the pairs of screened SNPs whose statistics meet the thresholds, each
// with the statistics of its table of the samples called for both, to the digit.
inline void ExpectRecordedPairs(const NamedTable& pairs, const NamedTable& snps, const Calls& calls,
                                const std::vector<int>& groups, double partialThreshold, double fullThreshold) {
  const auto rows = PairRows(pairs);
  EXPECT_EQ(rows.size(), pairs.rows()) << "a pair recorded twice";
  const int p = static_cast<int>(calls.size());
  std::size_t expectedCount = 0;
  for (int a = 0; a < p; ++a) {
    for (int b = a + 1; b < p; ++b) {
      const auto found = rows.find({a, b});
      if (snps.at(a, "SCREENED") != "1" || snps.at(b, "SCREENED") != "1") {
        EXPECT_EQ(found, rows.end()) << "pair " << a << " " << b << " of a SNP not screened";
        continue;
      }
      const ExpectedPair e = ExpectedPairOf(CountPairCells(calls[a], calls[b], groups));
      const pairscreen::PairStatistics& s = e.statistics;
      if (!(s.partialA > partialThreshold || s.partialB > partialThreshold || s.full > fullThreshold)) {
        EXPECT_EQ(found, rows.end()) << "pair " << a << " " << b << " recorded, full " << s.full;
        continue;
      }
      ++expectedCount;
      if (found == rows.end()) {
        ADD_FAILURE() << "pair " << a << " " << b << " not recorded: partial " << s.partialA << " " << s.partialB
                      << ", full " << s.full;
        continue;
      }
      const std::size_t row = found->second;
      SCOPED_TRACE("pair " + std::to_string(a) + " " + std::to_string(b));
      EXPECT_EQ(pairs.at(row, "N_CASE"), std::to_string(e.ncase));
      EXPECT_EQ(pairs.at(row, "N_CTRL"), std::to_string(e.nctrl));
      EXPECT_EQ(pairs.at(row, "PARTIAL_A"), TableText(s.partialA));
      EXPECT_EQ(pairs.at(row, "PARTIAL_B"), TableText(s.partialB));
      EXPECT_EQ(pairs.at(row, "FULL"), TableText(s.full));
      EXPECT_EQ(pairs.at(row, "MARGINAL_A"), snps.at(a, "MARGINAL"));
      EXPECT_EQ(pairs.at(row, "MARGINAL_B"), snps.at(b, "MARGINAL"));
    }
  }
  EXPECT_EQ(pairs.rows(), expectedCount);
}

}  // namespace testing_support
