/*
 * Builds case-control genotype tables from a seeded generator, writes them as text files and then
 * edits single lines or tokens of those files. Phenotypes are drawn first, since the columns
 * depend on them, and WriteTable lays both out as a file list plus data files. The Rng is passed
 * by reference, so the order of draws is part of what a seed means: an extra draw changes all the
 * data made after it. The editing functions share one path: LinesOf splits the file, one line
 * changes, and WriteLines joins the lines again.
 */
#include "generated_data.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "reference_statistics.h"
#include "test_support.h"

namespace testing_support {

namespace fs = std::filesystem;

std::uint64_t Rng::Next() {
  // The state moves on before it is mixed, and the unsigned sums and products wrap modulo 2^64 by
  // definition, so a seed of 0 works like the others.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// `cases` ones and `controls` zeros in a random order.
std::vector<int> ShuffledPhenotypes(int cases, int controls, Rng& rng) {
  std::vector<int> phenotypes(static_cast<std::size_t>(cases), 1);
  phenotypes.resize(static_cast<std::size_t>(cases + controls), 0);
  // Fisher-Yates from the back: Below(i) picks from 0 to i - 1, so an element may stay in place.
  // Swaps alone keep the group sizes exact.
  for (std::size_t i = phenotypes.size(); i > 1; --i) std::swap(phenotypes[i - 1], phenotypes[rng.Below(i)]);
  return phenotypes;
}

// Hardy-Weinberg genotypes with allele frequency qCase in the cases and qControl in the controls.
Column HweColumn(const std::vector<int>& phenotypes, double qCase, double qControl, Rng& rng) {
  Column column(phenotypes.size());
  for (std::size_t i = 0; i < phenotypes.size(); ++i) {
    const double q = phenotypes[i] != 0 ? qCase : qControl;
    // The two comparisons are the two alleles and add up to 0, 1 or 2. With q = 0.3 the genotypes
    // have probabilities 0.49, 0.42 and 0.09.
    column[i] = static_cast<std::uint8_t>((rng.Uniform() < q) + (rng.Uniform() < q));
  }
  return column;
}

double MarginalOf(const Column& column, const std::vector<int>& phenotypes) {
  long double count[2][3] = {};
  // Row 0 counts the cases and row 1 the controls. The code is used as an index unchecked, so a
  // column may hold only 0, 1 and 2.
  for (std::size_t i = 0; i < column.size(); ++i) count[phenotypes[i] != 0 ? 0 : 1][column[i]] += 1;
  return static_cast<double>(ReferenceMarginal(count));
}

// Writes filenamelist.txt and the data files of a table.
void WriteTable(const fs::path& dir, const std::vector<int>& phenotypes, const std::vector<Column>& columns,
                const Layout& layout) {
  std::string list;
  std::size_t first = 0;
  for (std::size_t f = 0; f < layout.snpsPerFile.size(); ++f) {
    const std::string name = "data" + std::to_string(f + 1) + ".txt";
    list += name + "\n";
    std::string text;
    for (std::size_t i = 0; i < phenotypes.size(); ++i) {
      text += std::to_string(phenotypes[i]);
      // `first` is the table index of this file's first SNP: with 4 and 5 SNPs per file, the
      // second file takes columns 4 to 8. The phenotype is repeated at the start of each file's
      // rows.
      for (std::size_t s = first; s < first + static_cast<std::size_t>(layout.snpsPerFile[f]); ++s) {
        text += layout.separator;
        text += static_cast<char>('0' + columns[s][i]);
      }
      text += layout.lineEnd;
    }
    WriteFile(dir / name, text);
    first += static_cast<std::size_t>(layout.snpsPerFile[f]);
  }
  // Thrown before the list is written, so a layout that leaves columns over produces no new
  // filenamelist.txt.
  if (first != columns.size()) throw std::logic_error("layout does not cover every column");
  WriteFile(dir / "filenamelist.txt", list);
}

// Null columns with exact group sizes, and some that are degenerate: monomorphic columns
// (every genotype 0, 1 or 2), a genotype seen in the cases only, and one seen once.
void WriteExactGroups(const fs::path& dir, int cases, int controls, int snps, std::uint64_t seed,
                      const Layout& layout) {
  Rng rng(seed);
  const std::vector<int> phenotypes = ShuffledPhenotypes(cases, controls, rng);
  std::vector<Column> columns;
  for (int s = 0; s < snps; ++s) {
    // One frequency serves both groups, which is what makes the column null.
    const double q = rng.Uniform(0.05, 0.5);
    columns.push_back(HweColumn(phenotypes, q, q, rng));
  }
  const std::size_t n = phenotypes.size();
  // The minimum also keeps the loop from running when there are no columns, where the modulo below
  // would divide by zero.
  const std::size_t degenerate = std::min<std::size_t>(5, static_cast<std::size_t>(snps));
  for (std::size_t d = 0; d < degenerate; ++d) {
    // Spreads the degenerate columns over the table: of 20 columns, 1, 8, 15, 2 and 9 are
    // replaced.
    Column& column = columns[(d * 7 + 1) % columns.size()];
    switch (d) {
      case 0: column.assign(n, 0); break;
      case 1: column.assign(n, 1); break;
      case 2: column.assign(n, 2); break;
      case 3:
        // Controls alternate between 0 and 1 by row number, so genotype 2 is left to the cases.
        for (std::size_t i = 0; i < n; ++i) column[i] = phenotypes[i] != 0 ? 2 : static_cast<std::uint8_t>(i % 2);
        break;
      case 4:
        column.assign(n, 0);
        column[n / 2] = 2;
        break;
    }
  }
  WriteTable(dir, phenotypes, columns, layout);
}

#ifdef MAKE_DATASET_BIN
void MakeDataSet(const fs::path& dir, std::vector<std::string> options) {
  const RunResult result = RunMakeDataset(dir, std::move(options));
  if (result.exitStatus != 0) throw std::runtime_error("make-dataset failed: " + result.err);
}
#endif

// The file's lines, split at line feeds; the part after the last line feed is the last element.
std::vector<std::string> LinesOf(const fs::path& path) {
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // "a\nb\n" gives "a", "b" and an empty last element, which lets WriteLines restore the final
  // line feed.
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  lines.push_back(text.substr(begin));
  return lines;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  WriteFile(path, text);
}

// The line feed is left out because lines are already split at it. A carriage return counts, so
// replacing the last token of a CRLF line keeps its ending.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Replaces token `column` (1-based) of line `line` (1-based) of a data file.
void SetToken(const fs::path& path, std::size_t line, std::size_t column, const std::string& token) {
  std::vector<std::string> lines = LinesOf(path);
  std::string& text = lines.at(line - 1);
  std::size_t begin = 0;
  for (std::size_t k = 1;; ++k) {
    while (begin < text.size() && IsSeparator(text[begin])) ++begin;
    if (begin == text.size()) throw std::logic_error("line has too few tokens");
    std::size_t end = begin;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    // Only the token's own characters are replaced; the separators around it stay as they were,
    // whatever the new token's length.
    if (k == column) {
      text.replace(begin, end - begin, token);
      break;
    }
    begin = end;
  }
  WriteLines(path, lines);
}

std::string TokenAt(const fs::path& path, std::size_t line, std::size_t column) {
  std::istringstream in(LinesOf(path).at(line - 1));
  std::string token;
  // Stream extraction skips the same characters as IsSeparator, so columns are numbered here as in
  // SetToken.
  for (std::size_t k = 0; k < column; ++k) in >> token;
  return token;
}

void SetLine(const fs::path& path, std::size_t line, const std::string& text) {
  std::vector<std::string> lines = LinesOf(path);
  lines.at(line - 1) = text;
  WriteLines(path, lines);
}

// Keeps the first `rows` lines, each with its line feed.
void KeepRows(const fs::path& path, std::size_t rows) {
  std::vector<std::string> lines = LinesOf(path);
  lines.resize(rows);
  // The empty element makes WriteLines end the last kept row with a line feed.
  lines.push_back("");
  WriteLines(path, lines);
}

// The old text is read in full before the file is rewritten. No line feed is added, so the text
// continues an unfinished last line.
void Append(const fs::path& path, const std::string& text) { WriteFile(path, ReadFile(path) + text); }

// Makes row `line` of a later file disagree with the first file's phenotype.
void FlipPhenotype(const fs::path& path, std::size_t line) {
  SetToken(path, line, 1, TokenAt(path, line, 1) == "0" ? "1" : "0");
}

}  // namespace testing_support
