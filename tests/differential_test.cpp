// pairscreen-mt against pairscreen, run by run: for every data set below, pairscreen runs
// once and its console log, error line, result files and exit status are the reference;
// pairscreen-mt then runs at several thread counts and with every counting kernel this CPU
// offers, each run in a fresh copy of the data set, and must give the same console lines
// (timing seconds masked), the same error line, byte-identical files and the matching exit
// status (0 where the reference completed, 1 where it failed).
//
// The data sets are made here at test time from fixed seeds: by make-dataset, by a small
// generator of exact group sizes and chosen marginal statistics, or written by hand. The
// malformed ones take a well-formed set and break one or two rows of it.
//
// The command line of pairscreen-mt (help, version, bad options) is checked at the end.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen/fast/pair_kernels.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::SplitLines;
using testing_support::WriteFile;

constexpr std::array<const char*, 3> kResultFiles = {"MarginalAssociation.txt", "AssociationRecords.txt",
                                                     "cputime.txt"};

// ---- Running a program on a copy of a data set ----------------------------------------

// Masks the seconds of cputime.txt ("n= N, p = P, cputime = S seconds.").
std::string MaskRunSummary(const std::string& text) {
  static const std::regex seconds(R"(cputime = -?[0-9]+ seconds)");
  return std::regex_replace(text, seconds, "cputime = S seconds");
}

struct Outcome {
  int exitStatus = -1;
  std::string out;  // console log, timing seconds masked
  std::string err;
  std::array<std::optional<std::string>, kResultFiles.size()> files;  // absent when not written
};

// Makes `name` in `dir` a FIFO that serves the file's first line to the first reader and
// disappears from the directory as soon as that reader has it open: the data size scan
// sees the file, the loader, which opens it again, finds it missing.
class VanishingFile {
 public:
  VanishingFile(const fs::path& dir, const std::string& name) : path_(dir / name) {
    const std::string content = ReadFile(path_);
    firstLine_ = content.substr(0, content.find('\n') + 1);
    fs::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed for " + path_.string());
    feeder_ = std::thread([this] { Feed(); });
  }
  ~VanishingFile() {
    // A program that never opened the file must not leave the feeder waiting.
    if (!opened_.load()) {
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    feeder_.join();
  }
  VanishingFile(const VanishingFile&) = delete;
  VanishingFile& operator=(const VanishingFile&) = delete;

 private:
  void Feed() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a reader that left early gives EPIPE
    const int fd = ::open(path_.c_str(), O_WRONLY);
    opened_.store(true);
    ::unlink(path_.c_str());
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < firstLine_.size()) {
      const ssize_t wrote = ::write(fd, firstLine_.data() + done, firstLine_.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }

  fs::path path_;
  std::string firstLine_;
  std::atomic<bool> opened_{false};
  std::thread feeder_;
};

Outcome RunOnCopy(const std::string& program, const fs::path& dataSet, const std::vector<std::string>& arguments,
                  const std::string& vanishingFile) {
  ScratchDir run;
  fs::copy(dataSet, run.path(), fs::copy_options::recursive);
  RunResult result;
  {
    std::optional<VanishingFile> vanishing;
    if (!vanishingFile.empty()) vanishing.emplace(run.path(), vanishingFile);
    result = RunProgram(program, run.path(), arguments);
  }
  Outcome outcome;
  outcome.exitStatus = result.exitStatus;
  outcome.out = testing_support::MaskSeconds(result.out);
  outcome.err = result.err;
  for (std::size_t f = 0; f < kResultFiles.size(); ++f) {
    if (run.Exists(kResultFiles[f])) {
      outcome.files[f] = run.Read(kResultFiles[f]);
      if (f == 2) outcome.files[f] = MaskRunSummary(*outcome.files[f]);
    }
  }
  return outcome;
}

// Fails with the first differing line (and the line counts) instead of two whole texts.
void ExpectSameText(const std::string& what, const std::string& reference, const std::string& actual) {
  if (reference == actual) return;
  const std::vector<std::string> a = SplitLines(reference);
  const std::vector<std::string> b = SplitLines(actual);
  std::size_t line = 0;
  while (line < a.size() && line < b.size() && a[line] == b[line]) ++line;
  if (line == a.size() && line == b.size()) {
    ADD_FAILURE() << what << " differs from the reference only in its final line feed";
    return;
  }
  ADD_FAILURE() << what << " differs from the reference at line " << line + 1 << ":\n  reference: "
                << (line < a.size() ? "'" + a[line] + "'" : "(end)") << "\n  mt:        "
                << (line < b.size() ? "'" + b[line] + "'" : "(end)") << "\n  (" << a.size() << " lines, "
                << reference.size() << " bytes vs " << b.size() << " lines, " << actual.size() << " bytes)";
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text = "pairscreen-mt";
  for (const auto& argument : arguments) text += " " + argument;
  return text;
}

// The pairscreen-mt command lines every data set is run with.
std::vector<std::vector<std::string>> MtCommandLines() {
  std::vector<std::vector<std::string>> lines = {
      {"--threads", "1"}, {"--threads", "2"}, {"--threads", "3"}, {"--threads", "16"}, {"--threads", "64"}, {}};
  std::string lastKernel;
  for (const pairscreen::PairCountKernel& kernel : pairscreen::AvailablePairCountKernels()) {
    lines.push_back({"--threads", "3", "--kernel", std::string(kernel.name)});
    lastKernel = std::string(kernel.name);
  }
  lines.push_back({"--threads=5", "--kernel=" + lastKernel});
  return lines;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// ---- Generated tables --------------------------------------------------------------------

// SplitMix64: the same numbers on every platform and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

using Column = std::vector<std::uint8_t>;

// `cases` ones and `controls` zeros in a random order.
std::vector<int> ShuffledPhenotypes(int cases, int controls, Rng& rng) {
  std::vector<int> phenotypes(static_cast<std::size_t>(cases), 1);
  phenotypes.resize(static_cast<std::size_t>(cases + controls), 0);
  for (std::size_t i = phenotypes.size(); i > 1; --i) std::swap(phenotypes[i - 1], phenotypes[rng.Below(i)]);
  return phenotypes;
}

// Hardy-Weinberg genotypes with allele frequency qCase in the cases and qControl in the controls.
Column HweColumn(const std::vector<int>& phenotypes, double qCase, double qControl, Rng& rng) {
  Column column(phenotypes.size());
  for (std::size_t i = 0; i < phenotypes.size(); ++i) {
    const double q = phenotypes[i] != 0 ? qCase : qControl;
    column[i] = static_cast<std::uint8_t>((rng.Uniform() < q) + (rng.Uniform() < q));
  }
  return column;
}

// The likelihood-ratio statistic G = 2 sum O ln(O / E) of the 3 x 2 genotype-by-group table.
double MarginalOf(const Column& column, const std::vector<int>& phenotypes) {
  double observed[3][2] = {};
  for (std::size_t i = 0; i < column.size(); ++i) observed[column[i]][phenotypes[i] != 0 ? 0 : 1] += 1;
  const double n = static_cast<double>(column.size());
  double g = 0;
  for (int row = 0; row < 3; ++row) {
    for (int group = 0; group < 2; ++group) {
      const double o = observed[row][group];
      if (o == 0) continue;
      const double e = (observed[row][0] + observed[row][1]) * (observed[0][group] + observed[1][group] + observed[2][group]) / n;
      g += o * std::log(o / e);
    }
  }
  return 2 * g;
}

struct Layout {
  std::vector<int> snpsPerFile;  // columns of data1.txt, data2.txt, ...
  std::string separator = " ";
  std::string lineEnd = "\n";
};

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
      for (std::size_t s = first; s < first + static_cast<std::size_t>(layout.snpsPerFile[f]); ++s) {
        text += layout.separator;
        text += static_cast<char>('0' + columns[s][i]);
      }
      text += layout.lineEnd;
    }
    WriteFile(dir / name, text);
    first += static_cast<std::size_t>(layout.snpsPerFile[f]);
  }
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
    const double q = rng.Uniform(0.05, 0.5);
    columns.push_back(HweColumn(phenotypes, q, q, rng));
  }
  const std::size_t n = phenotypes.size();
  const std::size_t degenerate = std::min<std::size_t>(5, static_cast<std::size_t>(snps));
  for (std::size_t d = 0; d < degenerate; ++d) {
    Column& column = columns[(d * 7 + 1) % columns.size()];
    switch (d) {
      case 0: column.assign(n, 0); break;
      case 1: column.assign(n, 1); break;
      case 2: column.assign(n, 2); break;
      case 3:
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

// Many pairs above threshold: ~450 SNPs whose marginal statistics lie just below the gate
// of 30, so that a pair's full statistic, about the sum of the two marginals plus chi2(4)
// noise, is above 60 for most of their pairs; among them null SNPs and SNPs above the gate,
// at random places, and a sample count that is no multiple of 64.
void WriteManyRecords(const fs::path& dir) {
  Rng rng(20240607);
  const std::vector<int> phenotypes = ShuffledPhenotypes(1003, 996, rng);
  std::vector<Column> columns;
  int nearGate = 0, strong = 0, null = 0;
  while (nearGate < 450 || strong < 30) {
    const double qControl = rng.Uniform(0.15, 0.5);
    const double shift = rng.Uniform(0.05, 0.13) * (rng.Next() % 2 ? 1 : -1);
    Column column = HweColumn(phenotypes, std::clamp(qControl + shift, 0.02, 0.98), qControl, rng);
    const double g = MarginalOf(column, phenotypes);
    if (g > 28.5 && g < 29.9 && nearGate < 450) {
      columns.push_back(std::move(column));
      ++nearGate;
    } else if (g > 35 && strong < 30) {
      columns.push_back(std::move(column));
      ++strong;
    }
  }
  for (; null < 100; ++null) {
    const double q = rng.Uniform(0.1, 0.5);
    columns.push_back(HweColumn(phenotypes, q, q, rng));
  }
  for (std::size_t i = columns.size(); i > 1; --i) std::swap(columns[i - 1], columns[rng.Below(i)]);
  WriteTable(dir, phenotypes, columns, Layout{{200, 200, 180}});
}

// ---- Editing data files -------------------------------------------------------------------

// The file's lines, split at line feeds; the part after the last line feed is the last element.
std::vector<std::string> LinesOf(const fs::path& path) {
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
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
  lines.push_back("");
  WriteLines(path, lines);
}

void Append(const fs::path& path, const std::string& text) { WriteFile(path, ReadFile(path) + text); }

void MakeDataset(const fs::path& dir, std::vector<std::string> options) {
  options.insert(options.begin(), {"--out", dir.string()});
  const RunResult result = RunProgram(MAKE_DATASET_BIN, dir, options);
  if (result.exitStatus != 0) throw std::runtime_error("make-dataset failed: " + result.err);
}

// The base of the malformed data sets: 1600 samples, three files of 1000 SNPs (3.2 MB
// each, so each file is read in several pieces by pairscreen-mt).
void WriteMalformedBase(const fs::path& dir) {
  MakeDataset(dir, {"--samples", "1600", "--snps", "3000", "--files", "3", "--seed", "31"});
}

// Makes row `line` of a later file disagree with the first file's phenotype.
void FlipPhenotype(const fs::path& path, std::size_t line) {
  SetToken(path, line, 1, TokenAt(path, line, 1) == "0" ? "1" : "0");
}

// ---- The data sets -------------------------------------------------------------------------

struct DataSet {
  DataSet(std::string name_, std::function<void(const fs::path&)> build_, std::string expectedError_,
          std::function<void(const Outcome&, const fs::path&)> checkReference_, std::string vanishingFile_ = "")
      : name(std::move(name_)),
        build(std::move(build_)),
        expectedError(std::move(expectedError_)),
        checkReference(std::move(checkReference_)),
        vanishingFile(std::move(vanishingFile_)) {}

  std::string name;
  std::function<void(const fs::path&)> build;
  // A reference that completes writes every file and no error line; one that fails must
  // write an error line holding this text.
  std::string expectedError;
  // Checks of the reference run (and the data set's directory), so that each data set
  // shows what it is meant to show.
  std::function<void(const Outcome&, const fs::path&)> checkReference;
  // A data file that is present for the data size scan and gone when the loader opens it.
  std::string vanishingFile;
};

std::ostream& operator<<(std::ostream& out, const DataSet& dataSet) { return out << dataSet.name; }

std::vector<std::string> Records(const Outcome& outcome) { return SplitLines(outcome.files[1].value_or("")); }

void ExpectProgressLines(const Outcome& outcome, std::size_t lines) {
  const std::vector<std::string> log = SplitLines(outcome.out);
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
              return line.rfind("have processed ", 0) == 0;
            })),
            lines);
}

auto ExpectInLog(std::string text) {
  return [text](const Outcome& outcome, const fs::path&) { EXPECT_NE(outcome.out.find(text), std::string::npos) << text; };
}

std::vector<DataSet> WellFormedDataSets() {
  return {
      {"Planted",
       [](const fs::path& d) {
         MakeDataset(d, {"--samples", "2000", "--snps", "300", "--files", "2", "--planted", "3", "--seed", "7"});
       },
       "",
       [](const Outcome& o, const fs::path& d) {
         // Each planted pair is found.
         const std::vector<std::string> planted = SplitLines(ReadFile(d / "planted.txt"));
         ASSERT_EQ(planted.size(), 3u);
         for (const std::string& pair : planted) {
           std::istringstream in(pair);
           std::string a, b;
           in >> a >> b;
           const std::regex record(R"(\s*[0-9]+\t\s*)" + a + R"(\t\s*)" + b + R"(\t.*)");
           const std::vector<std::string> records = Records(o);
           EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                   [&](const std::string& line) { return std::regex_match(line, record); }))
               << "planted pair " << pair;
         }
         ExpectProgressLines(o, 2);
       }},
      {"Null",
       [](const fs::path& d) { MakeDataset(d, {"--samples", "1000", "--snps", "250", "--seed", "8"}); }, "",
       [](const Outcome& o, const fs::path&) { ExpectProgressLines(o, 2); }},
      {"CrlfTab",
       [](const fs::path& d) {
         MakeDataset(d, {"--samples", "900", "--snps", "210", "--files", "3", "--planted", "2", "--line-end", "crlf",
                         "--separator", "tab", "--seed", "9"});
       },
       "", ExpectInLog("n = 900\n")},
      {"RareAlleles",
       [](const fs::path& d) {
         MakeDataset(d, {"--samples", "700", "--snps", "180", "--maf-min", "0.005", "--maf-max", "0.04", "--seed",
                         "10", "--case-fraction", "0.3"});
       },
       "", nullptr},
      {"Groups501And499",
       [](const fs::path& d) { WriteExactGroups(d, 501, 499, 230, 11, Layout{{120, 110}}); }, "",
       ExpectInLog("total sample: 1000 (ncase = 501; nctrl = 499).\nnLongIntcase = 8; nLongIntctrl = 8.\n")},
      {"Samples129",
       [](const fs::path& d) { WriteExactGroups(d, 40, 89, 150, 12, Layout{{150}, "\t", "\r\n"}); }, "",
       ExpectInLog("total sample: 129 (ncase = 40; nctrl = 89).\n")},
      {"GroupsOfWholeWords",
       [](const fs::path& d) { WriteExactGroups(d, 128, 64, 120, 13, Layout{{60, 60}}); }, "",
       ExpectInLog("nLongIntcase = 2; nLongIntctrl = 1.\n")},
      {"GroupsOneWordPlusOne",
       [](const fs::path& d) { WriteExactGroups(d, 65, 63, 120, 14, Layout{{1, 119}}); }, "",
       ExpectInLog("nLongIntcase = 2; nLongIntctrl = 1.\n")},
      {"OneCase",
       [](const fs::path& d) { WriteExactGroups(d, 1, 69, 12, 15, Layout{{5, 7}}); }, "",
       ExpectInLog("(ncase = 1; nctrl = 69)")},
      {"OneControl",
       [](const fs::path& d) { WriteExactGroups(d, 66, 1, 12, 16, Layout{{12}}); }, "",
       ExpectInLog("(ncase = 66; nctrl = 1)")},
      {"NoCase",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt\n");
         WriteFile(d / "data1.txt", "0 1 0 2 1\n0 0 0 1 2\n0 2 1 1 0\n0 1 1 0 0\n0 0 2 2 1\n");
       },
       "",
       [](const Outcome& o, const fs::path&) {
         EXPECT_NE(o.out.find("(ncase = 0; nctrl = 5)"), std::string::npos);
         EXPECT_EQ(o.files[0].value_or(""), "nan\nnan\nnan\nnan\n");
       }},
      {"NoControl",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt data2.txt\n");
         WriteFile(d / "data1.txt", "1 1 0 2\n2 0 0 1\n-1 2 1 1\n7 1 1 0\n");
         WriteFile(d / "data2.txt", "1 1 2\n2 0 2\n-1 0 0\n7 1 1\n");
       },
       "", ExpectInLog("(ncase = 4; nctrl = 0)")},
      {"SingleSample",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt\n");
         WriteFile(d / "data1.txt", "1 0 1 2\n");
       },
       "", ExpectInLog("n = 1\n")},
      {"TokenSpellings",
       [](const fs::path& d) {
         // Signs, leading zeros, the 32-bit extremes, every white-space separator, CR, no
         // final line feed in the list and the second file.
         WriteFile(d / "filenamelist.txt", "  data1.txt\t\tdata2.txt");
         WriteFile(d / "data1.txt",
                   "+1 01 2 -0\n"
                   "0\t1\v0 +2 \r\n"
                   "  -7 2 2 1\n"
                   "2147483647 0 1 2\n"
                   "-2147483648 1 1 1\n"
                   "-0 002 1 0\n"
                   "0 2 0\f0\n");
         WriteFile(d / "data2.txt", "1 1 0\n00 2 2\n-7\f0 0\n+2147483647 1 1\n-2147483648 0 2\n0 1 1\n0 2 0");
       },
       "", ExpectInLog("total sample: 7 (ncase = 4; nctrl = 3).\n")},
      {"FirstFileUnterminatedLastLine",
       [](const fs::path& d) {
         WriteExactGroups(d, 70, 75, 30, 17, Layout{{10, 20}});
         Append(d / "data1.txt", "this line has no line feed, so it is no sample");
       },
       "", ExpectInLog("n = 145\n")},
      {"LaterFileLongerAndUnterminated",
       [](const fs::path& d) {
         WriteExactGroups(d, 70, 75, 30, 18, Layout{{10, 10, 10}});
         Append(d / "data2.txt", "rows after the last sample\n\nare not read\n");
         const std::string third = ReadFile(d / "data3.txt");
         WriteFile(d / "data3.txt", third.substr(0, third.size() - 1));
       },
       "", ExpectInLog("n = 145\n")},
      {"OneSnpPerFile",
       [](const fs::path& d) {
         MakeDataset(d, {"--samples", "300", "--snps", "40", "--files", "40", "--planted", "2", "--seed", "19"});
       },
       "", ExpectInLog("DataSize 40-th file: p[40] = 1 \n")},
      {"Snps1",
       [](const fs::path& d) { MakeDataset(d, {"--samples", "500", "--snps", "1", "--seed", "20"}); }, "",
       [](const Outcome& o, const fs::path&) {
         EXPECT_NE(o.out.find("p = 1\n"), std::string::npos);
         EXPECT_EQ(o.files[1].value_or("?"), "");
       }},
      {"Snps2",
       [](const fs::path& d) { MakeDataset(d, {"--samples", "500", "--snps", "2", "--files", "2", "--seed", "21"}); },
       "", ExpectInLog("p = 2\n")},
      {"Snps101",
       [](const fs::path& d) { MakeDataset(d, {"--samples", "300", "--snps", "101", "--seed", "22"}); }, "",
       [](const Outcome& o, const fs::path&) {
         ExpectProgressLines(o, 1);
         EXPECT_NE(o.out.find("have processed 100 SNPs.\n"), std::string::npos);
       }},
      {"ManyRecords", WriteManyRecords, "",
       [](const Outcome& o, const fs::path&) {
         EXPECT_GT(Records(o).size(), 50000u) << "the data set must hold more records than the list's first capacity";
         ExpectProgressLines(o, 5);
       }},
      {"ManyBlocks",
       [](const fs::path& d) {
         MakeDataset(d, {"--samples", "3000", "--snps", "1500", "--files", "3", "--planted", "2", "--seed", "23"});
       },
       "", [](const Outcome& o, const fs::path&) { ExpectProgressLines(o, 14); }},
  };
}

std::vector<DataSet> MalformedDataSets() {
  return {
      {"BadTokenInLaterFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data3.txt", 1100, 5, "x");
       },
       "data3.txt:1100: 'x' in column 5 is not a whole number", nullptr},
      {"GenotypeThreeInFirstFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data1.txt", 900, 17, "3");
       },
       "data1.txt:900: genotype '3' in column 17", nullptr},
      {"FirstFileFaultsInTwoPieces",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data1.txt", 1450, 2, "-1");
         SetToken(d / "data1.txt", 620, 999, "1.0");
       },
       "data1.txt:620: '1.0' in column 999 is not a whole number", nullptr},
      {"LaterFileFaultsInTwoPieces",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data2.txt", 1590, 3, "9");
         SetToken(d / "data2.txt", 700, 1001, "99999999999");
       },
       "data2.txt:700: '99999999999' in column 1001 is outside the range", nullptr},
      {"FaultInLastRowOfLastFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data3.txt", 1600, 1001, "2 1");
       },
       "data3.txt:1600: the line holds 1002 values, expected 1001", nullptr},
      {"BlankLineInLaterFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetLine(d / "data2.txt", 800, "");
       },
       "data2.txt:800: blank line", nullptr},
      {"WhiteSpaceLineInLaterFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetLine(d / "data3.txt", 1200, " \t \r");
       },
       "data3.txt:1200: blank line", nullptr},
      {"MissingValueInFirstFile",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data1.txt", 1000, 1001, "");
       },
       "data1.txt:1000: the line holds 1000 values, expected 1001", nullptr},
      {"FirstFileEndsWithBlankLine",
       [](const fs::path& d) {
         WriteExactGroups(d, 50, 50, 20, 40, Layout{{20}});
         Append(d / "data1.txt", "\n");
       },
       "data1.txt:101: blank line", nullptr},
      {"LaterFileEndsEarly",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         KeepRows(d / "data3.txt", 1000);
       },
       "data3.txt: the file ends after 1000 rows, but data1.txt has 1600 samples", nullptr},
      {"LaterFileEndsEarlyWithoutLineFeed",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         KeepRows(d / "data2.txt", 1599);
         const std::string text = ReadFile(d / "data2.txt");
         WriteFile(d / "data2.txt", text.substr(0, text.size() - 1));
       },
       "data2.txt: the file ends after 1599 rows", nullptr},
      {"PhenotypeMismatchBeforeLaterFault",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         FlipPhenotype(d / "data2.txt", 1300);
         SetToken(d / "data3.txt", 10, 4, "y");
       },
       "data2.txt:1300: phenotype ", nullptr},
      {"PhenotypeSpelledDifferently",
       [](const fs::path& d) {
         WriteExactGroups(d, 30, 30, 20, 41, Layout{{10, 10}});
         SetToken(d / "data2.txt", 7, 1, TokenAt(d / "data2.txt", 7, 1) == "0" ? "-0" : "+1");
         FlipPhenotype(d / "data2.txt", 9);
       },
       "data2.txt:9: phenotype ", nullptr},
      {"MissingThirdFileAndFaultInSecond",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data2.txt", 500, 6, "z");
         fs::remove(d / "data3.txt");
       },
       "can't open input file data3.txt", nullptr},
      {"ThirdFileGoneAtLoadingAndFaultInSecond",
       [](const fs::path& d) {
         WriteMalformedBase(d);
         SetToken(d / "data2.txt", 1500, 6, "z");
       },
       "data2.txt:1500: 'z' in column 6",
       [](const Outcome& o, const fs::path&) { EXPECT_NE(o.out.find("Loading data in file 2: data2.txt\n"), std::string::npos); },
       "data3.txt"},
      {"ThirdFileGoneAtLoading", WriteMalformedBase, "can't open input file data3.txt",
       [](const Outcome& o, const fs::path&) { EXPECT_NE(o.out.find("Loading data in file 2: data2.txt\n"), std::string::npos); },
       "data3.txt"},
      {"SecondFileIsADirectory",
       [](const fs::path& d) {
         WriteExactGroups(d, 30, 30, 20, 42, Layout{{10, 10}});
         fs::remove(d / "data2.txt");
         fs::create_directory(d / "data2.txt");
       },
       "data2.txt", nullptr},
      {"FirstFileMissing",
       [](const fs::path& d) { WriteFile(d / "filenamelist.txt", "absent.txt\n"); }, "can't open input file absent.txt",
       nullptr},
      {"NoFileList", [](const fs::path&) {}, "can't open input file filenamelist.txt", nullptr},
      {"ListNamesNoFile",
       [](const fs::path& d) { WriteFile(d / "filenamelist.txt", ""); }, "filenamelist.txt: the list names no data file",
       nullptr},
      {"ListOfWhiteSpaceOnly",
       [](const fs::path& d) { WriteFile(d / "filenamelist.txt", " \n\t\r\n"); },
       "filenamelist.txt: the list names no data file", nullptr},
      {"LaterFileWithoutSnpColumn",
       [](const fs::path& d) {
         WriteExactGroups(d, 30, 30, 20, 43, Layout{{20}});
         WriteFile(d / "data2.txt", "1\n0\n");
         Append(d / "filenamelist.txt", "data2.txt\n");
       },
       "data2.txt:1: the first line holds 1 values", nullptr},
      {"FirstFileWithoutLineFeed",
       [](const fs::path& d) {
         WriteFile(d / "filenamelist.txt", "data1.txt\n");
         WriteFile(d / "data1.txt", "1 0 1 2");
       },
       "data1.txt: the first data file holds no line feed", nullptr},
  };
}

// ---- The differential test ---------------------------------------------------------------

class Differential : public ::testing::TestWithParam<DataSet> {};

TEST_P(Differential, MtMatchesReference) {
  const DataSet& dataSet = GetParam();
  ScratchDir data;
  dataSet.build(data.path());

  const Outcome reference = RunOnCopy(PAIRSCREEN_BIN, data.path(), {}, dataSet.vanishingFile);
  ASSERT_EQ(reference.exitStatus, 1) << "pairscreen ends with status 1\n" << reference.err;
  const bool completes = dataSet.expectedError.empty();
  if (completes) {
    ASSERT_EQ(reference.err, "") << "the reference should complete on this data set";
    for (std::size_t f = 0; f < kResultFiles.size(); ++f) ASSERT_TRUE(reference.files[f]) << kResultFiles[f];
  } else {
    ASSERT_EQ(LineCount(reference.err), 1u) << reference.err;
    ASSERT_NE(reference.err.find(dataSet.expectedError), std::string::npos)
        << "reference error line: " << reference.err;
  }
  if (dataSet.checkReference) dataSet.checkReference(reference, data.path());

  for (const std::vector<std::string>& arguments : MtCommandLines()) {
    SCOPED_TRACE(Joined(arguments));
    const Outcome mt = RunOnCopy(PAIRSCREEN_MT_BIN, data.path(), arguments, dataSet.vanishingFile);
    EXPECT_EQ(mt.exitStatus, completes ? 0 : 1) << mt.err;
    ExpectSameText("console log", reference.out, mt.out);
    EXPECT_EQ(mt.err, reference.err);
    for (std::size_t f = 0; f < kResultFiles.size(); ++f) {
      ASSERT_EQ(mt.files[f].has_value(), reference.files[f].has_value()) << kResultFiles[f] << " written by one only";
      if (reference.files[f]) ExpectSameText(kResultFiles[f], *reference.files[f], *mt.files[f]);
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<DataSet>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(WellFormed, Differential, ::testing::ValuesIn(WellFormedDataSets()), CaseName);
INSTANTIATE_TEST_SUITE_P(Malformed, Differential, ::testing::ValuesIn(MalformedDataSets()), CaseName);

// ---- The command line of pairscreen-mt ---------------------------------------------------

struct CommandLine {
  std::string name;
  std::vector<std::string> arguments;
  int exitStatus;
};

std::ostream& operator<<(std::ostream& out, const CommandLine& line) { return out << line.name; }

class MtCommandLine : public ::testing::TestWithParam<CommandLine> {};

// Every command line runs in a directory holding a valid data set, so that one that were
// taken for a run would leave result files behind.
TEST_P(MtCommandLine, ExitsWithoutRunning) {
  const CommandLine& line = GetParam();
  ScratchDir dir;
  WriteExactGroups(dir.path(), 20, 20, 6, 50, Layout{{6}});
  const RunResult result = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), line.arguments);
  EXPECT_EQ(result.exitStatus, line.exitStatus) << result.out << result.err;
  for (const char* file : kResultFiles) EXPECT_FALSE(dir.Exists(file)) << file;
  if (line.exitStatus == 2) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("pairscreen-mt: ", 0), 0u) << result.err;
  } else {
    EXPECT_EQ(result.err, "");
  }
  if (line.name == "Help") {
    for (const char* option : {"--threads", "--kernel", "--help", "--version"}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    for (const pairscreen::PairCountKernel& kernel : pairscreen::AvailablePairCountKernels()) {
      EXPECT_NE(result.out.find(std::string(kernel.name)), std::string::npos) << kernel.name;
    }
  }
  if (line.name == "Version") {
    EXPECT_EQ(result.out.rfind("pairscreen-mt ", 0), 0u) << result.out;
    EXPECT_EQ(LineCount(result.out), 1u) << result.out;
  }
}

const CommandLine kCommandLines[] = {
    {"Help", {"--help"}, 0},
    {"HelpAfterThreads", {"--threads", "2", "--help"}, 0},
    {"Version", {"--version"}, 0},
    {"ThreadsZero", {"--threads", "0"}, 2},
    {"ThreadsZeroJoined", {"--threads=0"}, 2},
    {"ThreadsNotANumber", {"--threads", "x"}, 2},
    {"ThreadsNegative", {"--threads", "-3"}, 2},
    {"ThreadsTrailingText", {"--threads", "4x"}, 2},
    {"ThreadsTooMany", {"--threads", "4097"}, 2},
    {"ThreadsWithoutValue", {"--threads"}, 2},
    {"KernelNonsense", {"--kernel", "nonsense"}, 2},
    {"KernelWithoutValue", {"--kernel"}, 2},
    {"UnknownOption", {"--fast"}, 2},
    {"StrayArgument", {"data1.txt"}, 2},
};

INSTANTIATE_TEST_SUITE_P(Options, MtCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& info) { return info.param.name; });

}  // namespace
