// The dimension scan: n from the first data file's line feeds, p[i] from the tokens of
// each file's first line.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/run_clock.h"
#include "core/run_error.h"
#include "core/run_log.h"
#include "formats/line_reader.h"
#include "formats/text/text_input.h"
#include "formats/text/text_rules.h"

namespace pairscreen {
namespace {

// Largest p whose 9 x p GenotypeCounts positions still fit a signed 32-bit index.
constexpr std::int64_t kMaxSnps = INT32_MAX / 9;

// Both counts are 64-bit so that the caller can test them against its limits before narrowing
// them. The line feeds stay 0 when they are not asked for.
struct FileShape {
  std::int64_t lineFeeds = 0;
  std::int64_t firstLineTokens = 0;
};

// Counts the tokens of the first line and, when wanted, the line feeds of the whole file,
// in one pass of large blocks.
FileShape MeasureFile(BlockFile& file, bool countLineFeeds) {
  FileShape shape;
  // Every byte is read into before it is looked at, so the block needs no filling.
  const auto block = std::make_unique_for_overwrite<char[]>(BlockFile::kBlockSize);
  char* const buffer = block.get();
  // Both flags outlive a block, so a first line or a token cut by a block's end goes on in the
  // next one: "12" split into "1" and "2" is still one token. Starting as if after white space
  // makes the first byte able to open a token.
  bool inFirstLine = true;
  bool afterWhiteSpace = true;
  for (;;) {
    const std::size_t got = file.Read(buffer, BlockFile::kBlockSize);
    if (got == 0) break;
    const char* const end = buffer + got;
    const char* cursor = buffer;
    for (; inFirstLine && cursor != end; ++cursor) {
      const unsigned char c = static_cast<unsigned char>(*cursor);
      if (c == '\n') {
        inFirstLine = false;
        break;
      }
      if (IsWhiteSpace(c)) {
        afterWhiteSpace = true;
      } else if (afterWhiteSpace) {
        ++shape.firstLineTokens;
        afterWhiteSpace = false;
      }
    }
    // Without a line feed count the rest of the file does not matter, so reading stops at the
    // block in which the first line ends.
    if (!countLineFeeds) {
      if (!inFirstLine) break;
      continue;
    }
    // Counts over the whole block again, since the token loop stops at the first line feed without
    // counting it. A last line that lacks a line feed adds nothing.
    shape.lineFeeds += std::count(static_cast<const char*>(buffer), end, '\n');
  }
  return shape;
}

std::int32_t CountNames(FileListStream& list) {
  std::int64_t names = 0;
  std::string name;
  while (list.NextName(name)) ++names;
  if (names == 0) ThrowNoDataFile(list.name());
  // The caller keeps two entries for each file and indexes them with 32-bit sums, so twice the
  // number of files must fit too.
  if (names > INT32_MAX / 2) ThrowFileError(ShownName(list.name()), "the list names too many data files");
  return static_cast<std::int32_t>(names);
}

}  // namespace

DataSize ScanDataSize(const std::string& listName, RunLog& log) {
  FileListStream list(listName);
  DataSize table;
  table.files = CountNames(list);
  // The first half holds each file's rows and the second half its SNPs: with 3 files, file 2 has
  // its rows at index 1 and its SNPs at index 4.
  table.entries.assign(2 * static_cast<std::size_t>(table.files), 0);
  list.Rewind();
  const RunClockReading start = ReadRunClock();
  std::int32_t n = 0;
  std::string name;
  for (std::int32_t c = 1; c <= table.files && list.NextName(name); ++c) {
    BlockFile file(name, TextFileNaming());
    log.ScanningFile(c, name);
    table.names.push_back(name);
    table.bytes.push_back(static_cast<std::int64_t>(file.size()));
    table.stamps.push_back(file.stamp());
    const FileShape shape = MeasureFile(file, c == 1);
    // Comes before the counts are used, so that they belong to the stamp just stored.
    file.CheckUnchanged();
    if (shape.firstLineTokens < 2) {
      ThrowInputError(ShownName(name), 1,
                      "the first line holds " + std::to_string(shape.firstLineTokens) +
                          " values, so the file has no SNP column (a phenotype and at least "
                          "one genotype are needed)");
    }
    // One token of the line is the phenotype, so "1 0 2" holds two SNPs.
    if (shape.firstLineTokens - 1 > kMaxSnps) {
      ThrowInputError(ShownName(name), 1, "the first line holds more SNP columns than this program can index");
    }
    if (c == 1) {
      if (shape.lineFeeds == 0) {
        ThrowFileError(ShownName(name), "the first data file holds no line feed, so the data set has no sample");
      }
      if (shape.lineFeeds > INT32_MAX) {
        ThrowFileError(ShownName(name), "the first data file holds more lines than this program can count");
      }
      n = static_cast<std::int32_t>(shape.lineFeeds);
    }
    // Rows are counted in the first file alone; every later file is given that same n.
    table.entries[c - 1] = n;
    table.entries[table.files + c - 1] = static_cast<std::int32_t>(shape.firstLineTokens - 1);
  }
  const RunClockReading finish = ReadRunClock();
  list.Close();
  log.ScanSeconds(SecondsBetween(start, finish));
  return table;
}

std::int32_t ReportDataSize(const DataSize& dataSize, RunLog& log) {
  log.SampleRows(dataSize.rows(0));
  // Summed in 64 bits: each file may be within the limit while ten of them together overflow 32
  // bits. The narrowing below is sound only after the check on the total.
  std::int64_t p = 0;
  for (std::int32_t i = 1; i <= dataSize.files; ++i) {
    log.FileSnps(i, dataSize.snps(i - 1));
    p += dataSize.snps(i - 1);
  }
  if (p > kMaxSnps) {
    throw RunError("the data files hold " + std::to_string(p) + " SNPs in all, more than the " +
                   std::to_string(kMaxSnps) + " this program can index");
  }
  log.TotalSnps(static_cast<std::int32_t>(p));
  return static_cast<std::int32_t>(p);
}

}  // namespace pairscreen
