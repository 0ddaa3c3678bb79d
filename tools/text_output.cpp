/*
 * Writes the drawn data set as plain text: a list of file names, then each data file with its own
 * range of SNP columns. Every file repeats the phenotype column and goes over all samples, drawing
 * genotypes from their hashes as it writes, so no genotype matrix is held in memory.
 */
#include "text_output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dataset_files.h"

namespace pairscreen::tools {
namespace {

std::string DataFileName(std::uint64_t fileIndex) { return "data" + std::to_string(fileIndex + 1) + ".txt"; }

struct ColumnRange {
  std::uint64_t begin;
  std::uint64_t end;
};

// As even as possible, the first files taking the extra column.
ColumnRange ColumnsOfFile(const Options& o, std::uint64_t fileIndex) {
  // With 10 SNPs in 3 files, base is 3 and extra is 1, giving the ranges [0,4), [4,7) and [7,10).
  // Validation ensures 1 <= files <= snps, so the division is defined and no range is empty.
  const std::uint64_t base = o.snps / o.files;
  const std::uint64_t extra = o.snps % o.files;
  const std::uint64_t begin = fileIndex * base + std::min(fileIndex, extra);
  const std::uint64_t width = base + (fileIndex < extra ? 1 : 0);
  return {begin, begin + width};
}

// The columns of one row: a separator and a genotype digit each.
char* AppendGenotypes(char* out, char separator, std::uint64_t rowKey, ColumnRange columns,
                      const GenotypeSource& genotypes) {
  // j counts over the whole data set, not within the file, so the split does not change a
  // genotype.
  for (std::uint64_t j = columns.begin; j < columns.end; ++j) {
    out[0] = separator;
    out[1] = static_cast<char>('0' + genotypes.Genotype(rowKey, j));
    out += 2;
  }
  return out;
}

// Row by row into a large buffer: the data files are the bulk of a big data set.
void WriteDataFile(const SyntheticDataset& data, const std::filesystem::path& path, ColumnRange columns) {
  const Options& o = data.options;
  const std::string_view eol = LineEnd(o);
  // Phenotype, two bytes per column, line end: 3 columns with a one-byte line end take 8 bytes.
  const std::size_t lineBytes = 1 + 2 * (columns.end - columns.begin) + eol.size();
  const std::size_t bufferBytes = std::max<std::size_t>(std::size_t{1} << 22, 2 * lineBytes);
  std::vector<char> buffer(bufferBytes);
  char* const start = buffer.data();
  // The last position from which a whole line still fits, so one test per row is enough and the
  // appends need none.
  char* const limit = start + bufferBytes - lineBytes;
  char* out = start;

  DataFile file(path);
  for (std::uint64_t r = 0; r < o.samples; ++r) {
    if (out > limit) {
      file.Write(start, static_cast<std::size_t>(out - start));
      out = start;
    }
    *out++ = data.phenotypes[r];
    out = AppendGenotypes(out, o.separator, data.genotypes.RowKey(r), columns, data.genotypes);
    std::memcpy(out, eol.data(), eol.size());
    out += eol.size();
  }
  // Writes the lines left since the last flush.
  file.Write(start, static_cast<std::size_t>(out - start));
  file.Close();
}

void WriteFileList(const Options& o, const std::filesystem::path& dir) {
  std::string text;
  for (std::uint64_t f = 0; f < o.files; ++f) text += DataFileName(f) + "\n";
  DataFile file(dir / "filenamelist.txt");
  file.Write(text);
  file.Close();
}

}  // namespace

void WriteTextSet(const SyntheticDataset& data, const std::filesystem::path& dir) {
  const Options& o = data.options;
  WriteFileList(o, dir);
  for (std::uint64_t f = 0; f < o.files; ++f) WriteDataFile(data, dir / DataFileName(f), ColumnsOfFile(o, f));
}

}  // namespace pairscreen::tools
