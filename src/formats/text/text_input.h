#pragma once
// The text format: a file list naming data files that split one table by columns; each
// data file has one line per sample, a phenotype then one genotype code per SNP. Here are
// the list, the line format, the dimension scan and the census record that the streaming
// and the parallel readers share.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/line_reader.h"

namespace pairscreen {

class RunLog;

constexpr const char* kFileListName = "filenamelist.txt";

// Space, horizontal tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A file name as an error line shows it: at most 200 bytes, so that a message stays one
// short line whatever the list holds.
std::string ShownName(const std::string& name);

// How the text format names its files in error lines: by ShownName, "can't open input
// file NAME" for one that cannot be opened or is a directory.
const InputFileNaming& TextFileNaming();

// ---- The file list ------------------------------------------------------------------

// Longest name the list may hold: the system's limit of a path.
constexpr std::size_t kMaxNameBytes = 4095;

// A stream on the file list that yields its names (white-space-delimited tokens).
class FileListStream {
 public:
  // Throws "can't open input file NAME" when the list cannot be opened, "NAME: not a
  // regular file" for a FIFO or a device.
  explicit FileListStream(std::string name);
  ~FileListStream();
  FileListStream(const FileListStream&) = delete;
  FileListStream& operator=(const FileListStream&) = delete;

  // Goes back to the first name; throws when the list changed since it was opened.
  void Rewind();
  // Reads the next name; false at the end of the list. Throws for a name longer than
  // kMaxNameBytes or holding a NUL byte.
  bool NextName(std::string& name);
  void Close();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  std::int64_t names_ = 0;  // names read since the start
  FileStamp stamp_;
};

// ---- Dimensions -----------------------------------------------------------------------

// Rows and SNP columns of every data file: entries 0 .. F-1 hold n, entries F .. 2F-1
// the p[i] of data files 1 .. F.
struct DataSize {
  std::int32_t files = 0;
  std::vector<std::int32_t> entries;
  std::vector<std::string> names;   // of the data files, in list order
  std::vector<std::int64_t> bytes;  // their sizes when scanned
  std::vector<FileStamp> stamps;    // their stamps when scanned
  std::int32_t rows(std::int32_t file) const { return entries[file]; }
  std::int32_t snps(std::int32_t file) const { return entries[files + file]; }
};

// Reads the list through a stream of its own, counts the first file's line feeds and
// every file's first-line tokens, and logs the scan lines and the scan seconds.
DataSize ScanDataSize(const std::string& listName, RunLog& log);

// Logs "n = ", one DataSize line per file and "p = "; returns p. Throws when p is beyond
// what the program's signed 32-bit positions can index.
std::int32_t ReportDataSize(const DataSize& dataSize, RunLog& log);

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
  std::vector<std::int32_t> phenotypes;  // of the first n rows, for the later files' check
  std::string firstFile;                 // name of the first data file
};

}  // namespace pairscreen
