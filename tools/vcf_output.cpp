/*
 * Writes the drawn genotypes through htslib as a bgzipped VCF or a BCF, with an index and a
 * phenotype table beside it. WriteSet wraps the hashed draws in a SnpCalls callback, and the body
 * writers ask it for one SNP at a time, so only a row of calls is in memory. WriteVcfFiles fixes
 * the order: header, body, close, then index, since the index is built by reading the finished
 * file.
 */
#include "vcf_output.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pairscreen::tools {
namespace {

struct VcfSetLayout {
  std::filesystem::path dir;
  std::string prefix;
  bool bcf = false;
  std::uint64_t samples = 0;
  std::uint64_t snps = 0;
};

// Fills calls[r] with the genotype of sample r at SNP j: 0, 1, 2 copies of ALT, or -1 for
// a missing call.
using SnpCalls = std::function<void(std::uint64_t j, std::int8_t* calls)>;

constexpr int kIndexShift = 8;

// These deleters free htslib's handles when an exception unwinds. This one drops the result of
// hts_close, so the normal path closes the file itself and checks it.
struct HtsCloser {
  void operator()(htsFile* file) const { hts_close(file); }
};
struct HeaderDestroyer {
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct RecordDestroyer {
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error(what + " '" + path.string() + "'");
}

// Samples are added in row order, so column r of the file belongs to calls[r]. The names id1, id2
// and so on have to match the IID column of WritePheno.
std::unique_ptr<bcf_hdr_t, HeaderDestroyer> MakeHeader(const VcfSetLayout& layout) {
  std::unique_ptr<bcf_hdr_t, HeaderDestroyer> header(bcf_hdr_init("w"));
  bcf_hdr_append(header.get(), ("##contig=<ID=1,length=" + std::to_string(layout.snps + 1) + ">").c_str());
  bcf_hdr_append(header.get(), "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
  for (std::uint64_t r = 0; r < layout.samples; ++r) {
    bcf_hdr_add_sample(header.get(), ("id" + std::to_string(r + 1)).c_str());
  }
  // Samples added to the header take effect only after this sync, so it must come before the
  // header is written or used for records.
  if (bcf_hdr_sync(header.get()) != 0) throw std::runtime_error("cannot make the VCF header");
  return header;
}

// Text lines written straight into the compressed stream: far faster than formatting
// records one field at a time.
void WriteVcfBody(htsFile* file, const VcfSetLayout& layout, const SnpCalls& calls, const std::filesystem::path& path) {
  static const char* const kText[3] = {"0/0", "0/1", "1/1"};
  std::vector<std::int8_t> row(layout.samples);
  std::string line;
  for (std::uint64_t j = 0; j < layout.snps; ++j) {
    calls(j, row.data());
    // POS counts from 1 but the SNP name from 0: j = 0 gives position 1 and "snp0".
    line = "1\t" + std::to_string(j + 1) + "\tsnp" + std::to_string(j) + "\tA\tG\t.\t.\t.\tGT";
    for (std::int8_t call : row) {
      line += '\t';
      // A missing call is -1, so the sign is tested before the value is used as an index.
      line += call < 0 ? "./." : kText[call];
    }
    line += '\n';
    // Bypasses htslib's record writer but shares its stream, so the header must already have been
    // written through the same file.
    if (bgzf_write(file->fp.bgzf, line.data(), line.size()) < 0) Fail("cannot write", path);
  }
}

void WriteBcfBody(htsFile* file, bcf_hdr_t* header, const VcfSetLayout& layout, const SnpCalls& calls,
                  const std::filesystem::path& path) {
  std::unique_ptr<bcf1_t, RecordDestroyer> record(bcf_init());
  std::vector<std::int8_t> row(layout.samples);
  std::vector<std::int32_t> gt(2 * layout.samples);
  for (std::uint64_t j = 0; j < layout.snps; ++j) {
    calls(j, row.data());
    for (std::uint64_t r = 0; r < layout.samples; ++r) {
      const int call = row[r];
      // The first allele is ALT only for 2 copies, the second for 1 or 2, which gives 0/0, 0/1 and
      // 1/1 as in the VCF text.
      gt[2 * r] = call < 0 ? bcf_gt_missing : bcf_gt_unphased(call == 2 ? 1 : 0);
      gt[2 * r + 1] = call < 0 ? bcf_gt_missing : bcf_gt_unphased(call >= 1 ? 1 : 0);
    }
    // One record serves all SNPs; clearing it removes the previous SNP's fields before the new
    // ones are set.
    bcf_clear(record.get());
    record->rid = 0;
    // htslib positions count from 0, so j here is the same place as POS j + 1 in the VCF.
    record->pos = static_cast<hts_pos_t>(j);
    bcf_update_id(header, record.get(), ("snp" + std::to_string(j)).c_str());
    bcf_update_alleles_str(header, record.get(), "A,G");
    bcf_update_genotypes(header, record.get(), gt.data(), static_cast<int>(gt.size()));
    if (bcf_write(file, header, record.get()) != 0) Fail("cannot write", path);
  }
}

void WritePheno(const VcfSetLayout& layout, const std::vector<char>& phenotypes) {
  const std::filesystem::path path = layout.dir / (layout.prefix + ".pheno");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot create", path);
  std::fputs("FID IID PHENO\n", file);
  for (std::uint64_t r = 0; r < layout.samples; ++r) {
    std::fprintf(file, "fam%llu id%llu %c\n", static_cast<unsigned long long>(r + 1),
                 static_cast<unsigned long long>(r + 1), phenotypes[r] == '1' ? '2' : '1');
  }
  // Buffered output may reach the disk only at the close, so a full disk can first show up here.
  if (std::fclose(file) != 0) Fail("cannot finish writing", path);
}

void WriteVcfFiles(const VcfSetLayout& layout, const SnpCalls& calls, const std::vector<char>& phenotypes) {
  const std::filesystem::path path = layout.dir / (layout.prefix + (layout.bcf ? ".bcf" : ".vcf.gz"));
  {
    std::unique_ptr<htsFile, HtsCloser> file(hts_open(path.c_str(), layout.bcf ? "wb" : "wz"));
    if (!file) Fail("cannot create", path);
    hts_set_threads(file.get(), 4);
    auto header = MakeHeader(layout);
    if (bcf_hdr_write(file.get(), header.get()) != 0) Fail("cannot write", path);
    if (layout.bcf) {
      WriteBcfBody(file.get(), header.get(), layout, calls, path);
    } else {
      WriteVcfBody(file.get(), layout, calls, path);
    }
    // release() gives up ownership first, so the deleter cannot close the file a second time.
    if (hts_close(file.release()) != 0) Fail("cannot finish writing", path);
  }
  // A .csi with bins of 256 positions: make-dataset's SNPs are one position apart, and
  // a reader by regions needs many bins to share them out.
  // htslib sizes the index by the contig's length in the header.
  const int indexed = bcf_index_build(path.c_str(), kIndexShift);
  if (indexed != 0) Fail("cannot index", path);
  WritePheno(layout, phenotypes);
}

// The calls of the drawn data set, SNP by SNP.
void WriteSet(const SyntheticDataset& data, const std::filesystem::path& dir, bool bcf) {
  const Options& o = data.options;
  // A row key depends on the sample alone. Computing the keys once saves hashing each sample again
  // for every SNP, at 16 bytes per sample.
  std::vector<std::uint64_t> genotypeKeys(o.samples), missingKeys(o.samples);
  for (std::uint64_t r = 0; r < o.samples; ++r) {
    genotypeKeys[r] = data.genotypes.RowKey(r);
    missingKeys[r] = data.missing.RowKey(r);
  }
  // Captures the key vectors by reference, so it must not outlive this function.
  const SnpCalls calls = [&](std::uint64_t j, std::int8_t* out) {
    for (std::uint64_t r = 0; r < o.samples; ++r) {
      out[r] = data.missing.Missing(missingKeys[r], j)
                   ? std::int8_t{-1}
                   : static_cast<std::int8_t>(data.genotypes.Genotype(genotypeKeys[r], j));
    }
  };
  WriteVcfFiles({dir, o.prefix, bcf, o.samples, o.snps}, calls, data.phenotypes);
}

}  // namespace

void WriteVcfSet(const SyntheticDataset& data, const std::filesystem::path& dir) { WriteSet(data, dir, false); }
void WriteBcfSet(const SyntheticDataset& data, const std::filesystem::path& dir) { WriteSet(data, dir, true); }

}  // namespace pairscreen::tools
