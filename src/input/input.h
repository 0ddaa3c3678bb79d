#pragma once
// Data set input: the file list, the data file format, the dimension scan, the sample
// census and the genotype loader. Every reader checks the input and throws a RunError
// naming the file and line of the first fault; well-formed input is read exactly as the
// format describes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen {

constexpr const char* kFileListName = "filenamelist.txt";

// Space, horizontal tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ---- The file list ------------------------------------------------------------------

// A stream on the file list that yields its names (white-space-delimited tokens).
class FileListStream {
 public:
  // Throws "can't open input file NAME" when the list cannot be opened.
  explicit FileListStream(std::string name);
  ~FileListStream();
  FileListStream(const FileListStream&) = delete;
  FileListStream& operator=(const FileListStream&) = delete;

  void Rewind();
  // Reads the next name; false at the end of the list.
  bool NextName(std::string& name);
  void Close();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
};

// ---- Dimensions -----------------------------------------------------------------------

// Rows and SNP columns of every data file: entries 0 .. F-1 hold n, entries F .. 2F-1
// the p[i] of data files 1 .. F.
struct DataSize {
  std::int32_t files = 0;
  std::vector<std::int32_t> entries;
  std::int32_t rows(std::int32_t file) const { return entries[file]; }
  std::int32_t snps(std::int32_t file) const { return entries[files + file]; }
};

// Reads the list through a stream of its own, counts the first file's line feeds and
// every file's first-line tokens, and prints the scan lines and the scan seconds.
DataSize ScanDataSize(const std::string& listName);

// Prints "n = ", one DataSize line per file and "p = "; returns p. Throws when p is
// beyond what the program's signed 32-bit positions can index.
std::int32_t ReportDataSize(const DataSize& dataSize);

// ---- Data lines -------------------------------------------------------------------------

// What is wrong with a data line, if anything.
struct LineFault {
  enum class Kind { kNone, kBlank, kNotAnInteger, kOutOfRange, kBadGenotype, kTokenCount };
  Kind kind = Kind::kNone;
  std::int32_t column = 0;    // 1-based token position of the faulty token
  std::int64_t tokens = 0;    // tokens on the line, for kTokenCount
  std::string token;          // the faulty token, for the message
};

// Parses one line (without its line feed) of 1 + genotypes tokens: the phenotype, then
// genotype codes 0, 1 or 2 written to codes[0 .. genotypes-1]. Returns the first fault.
LineFault ParseDataLine(std::string_view line, std::int32_t genotypes, std::int32_t& phenotype,
                        std::uint8_t* codes);

// The message of a fault on line `line` of data file `file` with `genotypes` SNP columns.
[[noreturn]] void ThrowLineFault(const std::string& file, std::int64_t line,
                                 std::int32_t genotypes, const LineFault& fault);

// ---- Census -------------------------------------------------------------------------------

constexpr std::int32_t GroupOfPhenotype(std::int32_t phenotype) { return phenotype != 0 ? 0 : 1; }

struct SampleCensus {
  std::int32_t ncase = 0;
  std::int32_t nctrl = 0;
  std::int32_t nLongIntcase = 0;
  std::int32_t nLongIntctrl = 0;
  std::vector<std::int32_t> phenotypes;  // of the first n rows, for the later files' check
  std::string firstFile;                 // name of the first data file
};

// Words of one plane for `samples` samples: ceil(samples x 1/64).
std::int32_t PlaneWordCount(std::int32_t samples);

// Tallies cases and controls from the census rows' phenotypes and prints the census lines.
void FinishCensus(std::int32_t n, SampleCensus& census);

// Reads the list's first name, prints it, reads and checks the first n rows of that file
// and prints the census lines.
SampleCensus CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1);

// ---- Loader -------------------------------------------------------------------------------

// Where decoded rows go: the store sets one bit per genotype of the row.
class GenotypeSink {
 public:
  virtual ~GenotypeSink() = default;
  // Row of sample `sample` of group `group`; codes[j] is the genotype of SNP firstSnp + j.
  virtual void StoreRow(std::int32_t firstSnp, std::int32_t group, std::int32_t sample,
                        const std::uint8_t* codes, std::int32_t count) = 0;
};

// Reads every listed data file's first n rows into the sink, checking each row, with one
// console line per file and the loading seconds. Closes the list.
void LoadGenotypes(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                   const SampleCensus& census, GenotypeSink& sink);

// A data file that ends before its n-th row: the first file (whose line feeds gave n) or
// a later one.
[[noreturn]] void ThrowFirstFileShort(const std::string& file, std::int64_t rows, std::int32_t n);
[[noreturn]] void ThrowDataFileShort(const std::string& file, std::int64_t rows, std::int32_t n,
                                     const std::string& firstFile);

// Checks a later file's row against the first file's phenotype of the same row.
void CheckPhenotype(const std::string& file, std::int64_t line, std::int32_t phenotype,
                    std::int32_t expected, const std::string& firstFile);

}  // namespace pairscreen
