#pragma once
// Data sets made at test time from fixed seeds, and small edits that break one row of a
// data file: the material of the end-to-end and differential cases.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// SplitMix64: the same numbers on every platform and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

// One SNP's genotypes, one per sample.
using Column = std::vector<std::uint8_t>;

// `cases` ones and `controls` zeros in a random order.
std::vector<int> ShuffledPhenotypes(int cases, int controls, Rng& rng);

// Hardy-Weinberg genotypes with allele frequency qCase in the cases and qControl in the controls.
Column HweColumn(const std::vector<int>& phenotypes, double qCase, double qControl, Rng& rng);

// The marginal statistic of a column (see reference_statistics.h).
double MarginalOf(const Column& column, const std::vector<int>& phenotypes);

struct Layout {
  std::vector<int> snpsPerFile;  // columns of data1.txt, data2.txt, ...
  std::string separator = " ";
  std::string lineEnd = "\n";
};

// Writes filenamelist.txt and the data files data1.txt, data2.txt, ... of a table.
void WriteTable(const std::filesystem::path& dir, const std::vector<int>& phenotypes,
                const std::vector<Column>& columns, const Layout& layout);

// Null columns with exact group sizes, and some that are degenerate: monomorphic columns
// (every genotype 0, 1 or 2), a genotype seen in the cases only, and one seen once.
void WriteExactGroups(const std::filesystem::path& dir, int cases, int controls, int snps,
                      std::uint64_t seed, const Layout& layout);

#ifdef MAKE_DATASET_BIN
// make-dataset writing into dir with the options; throws when it fails.
void MakeDataSet(const std::filesystem::path& dir, std::vector<std::string> options);
#endif

// ---- Editing data files (lines and columns 1-based) ----------------------------------------

// The file's lines, split at line feeds; the part after the last line feed is the last element.
std::vector<std::string> LinesOf(const std::filesystem::path& path);
void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Replaces token `column` of line `line`.
void SetToken(const std::filesystem::path& path, std::size_t line, std::size_t column, const std::string& token);
std::string TokenAt(const std::filesystem::path& path, std::size_t line, std::size_t column);
void SetLine(const std::filesystem::path& path, std::size_t line, const std::string& text);
// Keeps the first `rows` lines, each with its line feed.
void KeepRows(const std::filesystem::path& path, std::size_t rows);
void Append(const std::filesystem::path& path, const std::string& text);
// Makes row `line` of a later file disagree with the first file's phenotype.
void FlipPhenotype(const std::filesystem::path& path, std::size_t line);

}  // namespace testing_support
