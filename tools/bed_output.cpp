/*
 * Writes a synthetic dataset as three files tied together by position: sample r is row r of the
 * .fam and slot r in each SNP's block of the .bed, and SNP j is row j of the .bim and block j of
 * the .bed. WriteLines makes the two text files, while the .bed is packed here one SNP at a time.
 * A failed write throws, so later files are not started.
 */
#include "bed_output.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset_files.h"

namespace pairscreen::tools {
namespace {

// The 2-bit .bed value of a call: 0 two copies of A1, 2 heterozygous, 3 two copies of A2,
// 1 missing; the genotype counts copies of A2.
constexpr std::uint8_t kBedValueOfGenotype[3] = {0, 2, 3};
constexpr std::uint8_t kBedMissing = 1;

// The row keys of every sample, computed once for the SNP-by-SNP pass.
template <typename Source>
std::vector<std::uint64_t> RowKeys(const Source& source, std::uint64_t samples) {
  std::vector<std::uint64_t> keys(samples);
  for (std::uint64_t r = 0; r < samples; ++r) keys[r] = source.RowKey(r);
  return keys;
}

void WriteBed(const SyntheticDataset& data, const std::filesystem::path& path) {
  const Options& o = data.options;
  const std::vector<std::uint64_t> genotypeKeys = RowKeys(data.genotypes, o.samples);
  const std::vector<std::uint64_t> missingKeys = RowKeys(data.missing, o.samples);
  // Four samples share a byte and a partial byte counts as whole: 5 samples take (5 + 3) / 4 = 2
  // bytes.
  std::vector<std::uint8_t> snp(static_cast<std::size_t>((o.samples + 3) / 4));
  DataFile file(path);
  static const std::uint8_t magic[] = {0x6c, 0x1b, 0x01};  // SNP-major
  file.Write(reinterpret_cast<const char*>(magic), sizeof magic);
  for (std::uint64_t j = 0; j < o.snps; ++j) {
    // Calls are OR-ed in, so the previous SNP's bits must go first. Unused high bits of the last
    // byte stay zero.
    std::fill(snp.begin(), snp.end(), std::uint8_t{0});
    for (std::uint64_t r = 0; r < o.samples; ++r) {
      const std::uint8_t value = data.missing.Missing(missingKeys[r], j)
                                     ? kBedMissing
                                     : kBedValueOfGenotype[data.genotypes.Genotype(genotypeKeys[r], j)];
      // The first sample takes the lowest two bits: values 3, 0, 2, 1 give 3 + 0 + 32 + 64 = 99.
      snp[r / 4] = static_cast<std::uint8_t>(snp[r / 4] | (value << (2 * (r % 4))));
    }
    file.Write(reinterpret_cast<const char*>(snp.data()), snp.size());
  }
  file.Close();
}

void WriteFam(const SyntheticDataset& data, const std::filesystem::path& path) {
  WriteLines(data.options, path, data.options.samples, [&](std::uint64_t r, std::vector<std::string>& line) {
    const std::string n = std::to_string(r + 1);
    line = {"fam" + n, "id" + n, "0", "0", "0", data.phenotypes[r] == '1' ? "2" : "1"};
  });
}

void WriteBim(const Options& o, const std::filesystem::path& path) {
  WriteLines(o, path, o.snps, [](std::uint64_t j, std::vector<std::string>& line) {
    // The name keeps the 0-based index that planted.txt uses; the position starts at 1.
    line = {"1", "snp" + std::to_string(j), "0", std::to_string(j + 1), "A", "G"};
  });
}

}  // namespace

void WriteBedSet(const SyntheticDataset& data, const std::filesystem::path& dir) {
  const std::string& prefix = data.options.prefix;
  WriteFam(data, dir / (prefix + ".fam"));
  WriteBim(data.options, dir / (prefix + ".bim"));
  WriteBed(data, dir / (prefix + ".bed"));
}

}  // namespace pairscreen::tools
