// pairscreen-mt --vcf end to end: a PLINK fileset, a VCF and a BCF of the same genotypes
// (make-dataset's, with missing calls; and the covariate fixture's, written by R and
// bcftools) give the same tables byte for byte, on every thread count, with or without
// an index, in one run or in shards; the forms of GT, DS and GP give the calls of the
// plain GT they stand for; and bad input fails with one line, writing nothing.

#include <gtest/gtest.h>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plink_reference.h"
#include "test_support.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kTables = {"pairs.tsv", "snps.tsv", "top.tsv"};

// Runs pairscreen-mt in dir with `input` and the shared options; returns the result.
RunResult Screen(const fs::path& dir, const std::vector<std::string>& input, const std::string& out,
                 const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = input;
  arguments.insert(arguments.end(), {"--out", out});
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunProgram(PAIRSCREEN_MT_BIN, dir, arguments);
}

void ExpectSameTables(const ScratchDir& dir, const std::string& expected, const std::string& actual,
                      const std::vector<std::string>& tables = kTables) {
  for (const std::string& table : tables) {
    EXPECT_EQ(dir.Read(actual + "." + table), dir.Read(expected + "." + table)) << actual << "." << table;
  }
}

// A bgzipped copy of a text file written through htslib, indexed with .tbi when asked.
void Bgzip(const fs::path& text, const fs::path& compressed, bool index) {
  const std::string content = ReadFile(text);
  BGZF* out = bgzf_open(compressed.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bgzf_write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ASSERT_EQ(bgzf_close(out), 0);
  if (index) {
    ASSERT_EQ(tbx_index_build(compressed.c_str(), 0, &tbx_conf_vcf), 0);
  }
}

// A BCF of a VCF (or of a BCF), written by htslib's own parser and encoder; `mode` "wbu"
// writes it uncompressed.
void ConvertToBcf(const fs::path& vcf, const fs::path& bcf, const char* mode = "wb") {
  htsFile* in = hts_open(vcf.c_str(), "r");
  ASSERT_NE(in, nullptr);
  bcf_hdr_t* header = bcf_hdr_read(in);
  ASSERT_NE(header, nullptr);
  htsFile* out = hts_open(bcf.c_str(), mode);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bcf_hdr_write(out, header), 0);
  bcf1_t* record = bcf_init();
  while (bcf_read(in, header, record) == 0) ASSERT_EQ(bcf_write(out, header, record), 0);
  bcf_destroy(record);
  bcf_hdr_destroy(header);
  ASSERT_EQ(hts_close(out), 0);
  ASSERT_EQ(hts_close(in), 0);
}

// The text of a bgzipped file.
std::string Gunzip(const fs::path& compressed) {
  BGZF* in = bgzf_open(compressed.c_str(), "r");
  std::string text;
  char buffer[1 << 16];
  for (ssize_t got; in != nullptr && (got = bgzf_read(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  if (in != nullptr) bgzf_close(in);
  return text;
}

// A bgzipped copy of a BCF whose decompressed stream `change` alters; it is given the
// stream and where its first record begins (past the magic, the header's length and
// the header).
void ChangeBcf(const fs::path& bcf, const fs::path& changed, const std::function<void(std::string&, std::size_t)>& change) {
  std::string stream = Gunzip(bcf);
  ASSERT_EQ(stream.substr(0, 3), "BCF");
  std::uint32_t headerLength = 0;
  std::memcpy(&headerLength, stream.data() + 5, sizeof headerLength);
  change(stream, 9 + headerLength);
  BGZF* out = bgzf_open(changed.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bgzf_write(out, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  ASSERT_EQ(bgzf_close(out), 0);
}

// The offset of record `index` of a BCF stream whose first record begins at `first`.
std::size_t BcfRecordAt(const std::string& stream, std::size_t first, int index) {
  std::size_t at = first;
  for (int r = 0; r < index; ++r) {
    std::uint32_t shared = 0, indiv = 0;
    std::memcpy(&shared, stream.data() + at, 4);
    std::memcpy(&indiv, stream.data() + at + 4, 4);
    at += 8 + shared + indiv;
  }
  return at;
}

// ---- make-dataset's genotypes as a fileset, a VCF and a BCF ----------------------------

// make-dataset's data in dir as data.bed/.bim/.fam, data.vcf.gz and data.bcf (indexed),
// and in dir/bare as data.vcf.gz, data.bcf (no index), plain.bcf (uncompressed) and
// data.vcf (plain text).
void MakeEveryFormat(const ScratchDir& dir, const std::vector<std::string>& data) {
  for (const char* format : {"bed", "vcf", "bcf"}) {
    std::vector<std::string> options = data;
    options.insert(options.end(), {"--format", format});
    ASSERT_EQ(RunMakeDataset(dir.path(), options).exitStatus, 0) << format;
  }
  fs::create_directory(dir / "bare");
  fs::copy_file(dir / "data.vcf.gz", dir / "bare/data.vcf.gz");
  fs::copy_file(dir / "data.bcf", dir / "bare/data.bcf");
  ConvertToBcf(dir / "data.bcf", dir / "bare/plain.bcf", "wbu");
  WriteFile(dir / "bare/data.vcf", Gunzip(dir / "data.vcf.gz"));
}

TEST(VcfSameAnswers, FilesetVcfAndBcfOfTheSameGenotypesGiveTheSameTables) {
  ScratchDir dir;
  const std::vector<std::string> data = {"--samples", "600", "--snps", "150", "--planted", "3", "--seed", "29",
                                         "--missing", "0.04"};
  MakeEveryFormat(dir, data);
  ASSERT_NE(dir.Read("bare/data.vcf").find("\tGT\t"), std::string::npos);

  const std::vector<std::string> options = {"--pheno", "data.pheno", "--pheno-name", "PHENO", "--partial-threshold",
                                            "15", "--top", "40"};
  RunResult run = Screen(dir.path(), {"--bfile", "data", "--threads", "1"}, "bed", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_GT(NamedTable(dir.Read("bed.pairs.tsv")).rows(), 3u) << "the planted pairs should be recorded";
  for (const char* file : {"data.vcf.gz", "data.bcf", "bare/data.vcf.gz", "bare/data.bcf", "bare/plain.bcf", "bare/data.vcf"}) {
    for (const char* threads : {"1", "4", "7"}) {
      SCOPED_TRACE(std::string(file) + " on " + threads + " threads");
      run = Screen(dir.path(), {"--vcf", file, "--threads", threads}, "vcf", options);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      ExpectSameTables(dir, "bed", "vcf");
      EXPECT_NE(run.err.find(std::string(file) + ": 150 records taken as SNPs (FILTER is not applied)\n"),
                std::string::npos)
          << run.err;
    }
  }
}

// Read without an index, the text (18 MB) and the BCF's records (9 MB) come in several
// batches of 8 MB, cut within lines and records (and the BCF's blocks in chunks that
// the threads decompress): the tables are still the fileset's, bgzipped or not.
TEST(VcfSameAnswers, FilesLargerThanOneBatchOfTheReaderGiveTheFilesetsTables) {
  ScratchDir dir;
  const std::vector<std::string> data = {"--samples", "3000", "--snps", "1500", "--seed", "41", "--missing", "0.02"};
  MakeEveryFormat(dir, data);
  // The same stream bgzipped again in full blocks: the header ends within a
  // block and the records run across blocks.
  ChangeBcf(dir / "bare/data.bcf", dir / "bare/rebgzipped.bcf", [](std::string&, std::size_t) {});
  ASSERT_GT(fs::file_size(dir / "bare/data.vcf"), std::uintmax_t{16} << 20);
  ASSERT_GT(Gunzip(dir / "bare/data.bcf").size(), std::size_t{8} << 20);
  ASSERT_GT(fs::file_size(dir / "bare/plain.bcf"), std::uintmax_t{8} << 20);
  const std::vector<std::string> options = {"--pheno", "data.pheno", "--pheno-name", "PHENO", "--marginal-gate", "-1"};
  RunResult run = Screen(dir.path(), {"--bfile", "data"}, "bed", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::pair<const char*, const char*>> reads = {
      {"bare/data.vcf.gz", "3"}, {"bare/data.vcf", "3"}, {"bare/data.bcf", "1"},
      {"bare/data.bcf", "3"},    {"bare/data.bcf", "8"}, {"bare/plain.bcf", "3"},
      {"bare/rebgzipped.bcf", "5"}};
  for (const auto& [file, threads] : reads) {
    SCOPED_TRACE(std::string(file) + " on " + threads + " threads");
    run = Screen(dir.path(), {"--vcf", file, "--threads", threads}, "vcf", options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ExpectSameTables(dir, "bed", "vcf", {"snps.tsv"});
  }
}

// Contigs in the file in another order than the header's, and records without an ID:
// read by regions, the records keep the file's order and their numbers.
TEST(VcfSameAnswers, ReadByRegionsTheRecordsKeepTheFilesOrder) {
  ScratchDir dir;
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n##contig=<ID=3>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  std::string pheno = "FID IID PHENO\n";
  const int samples = 40;
  for (int s = 0; s < samples; ++s) {
    vcf.append("\ts").append(std::to_string(s));
    pheno.append("f s").append(std::to_string(s)).append(s % 2 == 0 ? " 2\n" : " 1\n");
  }
  vcf += "\n";
  std::vector<std::string> ids;
  const char* const contigs[] = {"3", "1", "2"};
  for (const char* contig : contigs) {
    for (int r = 0; r < 60; ++r) {
      const std::string pos = std::to_string(1000 + 997 * r);
      const bool named = r % 3 != 0;
      const std::string id = named ? std::string("c").append(contig).append("r").append(std::to_string(r)) : ".";
      ids.push_back(named ? id : std::string(contig) + ":" + pos + ":C:T");
      vcf += std::string(contig) + "\t" + pos + "\t" + id + "\tC\tT\t.\t.\t.\tGT";
      for (int s = 0; s < samples; ++s) {
        const int code = (s * 7 + r * 3 + contig[0]) % 4;
        vcf += code == 3 ? "\t./." : code == 2 ? "\t1/1" : code == 1 ? "\t0|1" : "\t0/0";
      }
      vcf += "\n";
    }
  }
  dir.Write("plain.vcf", vcf);
  dir.Write("p.txt", pheno);
  Bgzip(dir / "plain.vcf", dir / "x.vcf.gz", true);
  ASSERT_TRUE(dir.Exists("x.vcf.gz.tbi"));
  const std::vector<std::string> options = {"--pheno", "p.txt", "--pheno-name", "PHENO", "--partial-threshold", "-1"};
  RunResult run = Screen(dir.path(), {"--vcf", "plain.vcf", "--threads", "1"}, "one", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  run = Screen(dir.path(), {"--vcf", "x.vcf.gz", "--threads", "6"}, "regions", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectSameTables(dir, "one", "regions", {"pairs.tsv", "snps.tsv"});
  const NamedTable snps(dir.Read("regions.snps.tsv"));
  ASSERT_EQ(snps.rows(), ids.size());
  for (std::size_t s = 0; s < ids.size(); ++s) {
    EXPECT_EQ(snps.at(s, "ID"), ids[s]) << s;
    EXPECT_EQ(snps.at(s, "IDX"), std::to_string(s));
    EXPECT_EQ(snps.at(s, "A1"), "C");
    EXPECT_EQ(snps.at(s, "A2"), "T");
  }
}

// ---- The forms of a call ---------------------------------------------------------------

constexpr int kCallSamples = 12;
constexpr int kCallRecords = 6;

// The code of sample s at record r: 0, 1, 2, or -1 for missing.
int CodeAt(int r, int s) { return (r * 5 + s * 3 + r * s) % 7 < 6 ? (r + s * (r + 1)) % 3 : -1; }

// A VCF of the codes, each call written by form(code, sample, record) under FORMAT `format`
// and the header lines `extra`.
std::string CallsVcf(const std::string& format, const std::string& extra,
                     const std::function<std::string(int, int, int)>& form) {
  std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=7>\n"
                    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                    "##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                    "##FILTER=<ID=q10,Description=\"Quality below 10\">\n" + extra +
                    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (int s = 0; s < kCallSamples; ++s) vcf.append("\tid").append(std::to_string(s));
  vcf += "\n";
  for (int r = 0; r < kCallRecords; ++r) {
    vcf += "7\t" + std::to_string(100 * (r + 1)) + "\tv" + std::to_string(r) + "\tG\tGA\t50\tq10\tDP=3\t" + format;
    for (int s = 0; s < kCallSamples; ++s) vcf.append("\t").append(form(CodeAt(r, s), s, r));
    vcf += "\n";
  }
  return vcf;
}

std::string PlainGt(int code) { return code < 0 ? "./." : code == 0 ? "0/0" : code == 1 ? "0/1" : "1/1"; }

struct CallForms {
  const char* name;
  std::vector<std::string> options;
  std::string format;
  std::string header;
  std::function<std::string(int, int, int)> form;
  std::string missingLine;  // after "FILE: "
};

TEST(VcfCalls, EveryFormOfACallGivesTheCallOfItsPlainGt) {
  ScratchDir dir;
  std::string pheno = "FID IID PHENO\n";
  for (int s = 0; s < kCallSamples; ++s) pheno.append("x id").append(std::to_string(s)).append(s % 3 == 0 ? " 1\n" : " 2\n");
  dir.Write("p.txt", pheno);
  dir.Write("plain.vcf", CallsVcf("GT", "", [](int code, int, int) { return PlainGt(code); }));
  const std::vector<std::string> options = {"--pheno", "p.txt", "--pheno-name", "PHENO", "--partial-threshold", "-1"};
  RunResult run = Screen(dir.path(), {"--vcf", "plain.vcf"}, "plain", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  int missing = 0;
  for (int r = 0; r < kCallRecords; ++r) {
    for (int s = 0; s < kCallSamples; ++s) missing += CodeAt(r, s) < 0;
  }
  ASSERT_GE(missing, 6);
  // Missing calls are written in turn as each kind of missing call.
  const auto kind = [](int s, int r) { return (s + r) % 3; };
  int kinds[3] = {0, 0, 0};
  for (int r = 0; r < kCallRecords; ++r) {
    for (int s = 0; s < kCallSamples; ++s) kinds[kind(s, r)] += CodeAt(r, s) < 0;
  }
  const std::string ds = "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">\n";
  const std::string gp = "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Probabilities\">\n";
  const std::vector<CallForms> cases = {
      {"phased, with more fields, half and haploid calls", {}, "GT:DP", "",
       [&](int code, int s, int r) {
         if (code < 0) return std::string(kind(s, r) == 0 ? "./.:4" : kind(s, r) == 1 ? ".|1:4" : "1:4");
         if (code == 1) return std::string(s % 2 == 0 ? "1|0:9" : "0|1:9");
         return (code == 0 ? std::string("0|0") : std::string("1/1")) + ":12";
       },
       "calls taken as missing: " + std::to_string(kinds[0]) + " no call, " + std::to_string(kinds[1]) +
           " half calls, " + std::to_string(kinds[2]) + " haploid or polyploid\n"},
      {"dosages within the threshold", {"--dosage", "DS", "--hard-call-threshold", "0.2"}, "GT:DS", ds,
       [&](int code, int s, int r) {
         if (code < 0) return std::string("./.:") + (kind(s, r) == 0 ? "." : kind(s, r) == 1 ? "0.5" : "1.79");
         const double offsets[3] = {0.19, 0.0, -0.1};
         const double dosage = code == 0 ? 0.19 * (s % 2) : code == 2 ? 2.0 - 0.15 * (s % 2) : 1.0 + offsets[s % 3];
         return std::string("0/0:") + std::to_string(dosage);  // the GT is not what DS gives
       },
       "calls taken as missing: " + std::to_string(kinds[0]) + " no call, 0 half calls, 0 haploid or polyploid, " +
           std::to_string(kinds[1] + kinds[2]) + " beyond the hard-call threshold 0.2\n"},
      {"probabilities of at least 1 - T", {"--dosage", "GP"}, "GP", gp,
       [&](int code, int s, int r) {
         if (code < 0) return std::string(kind(s, r) == 0 ? "." : "0.2,0.5,0.3");
         const char* const likely[3] = {"0.95,0.04,0.01", "0.05,0.9,0.05", "0.001,0.002,0.997"};
         return std::string(likely[code]);
       },
       "calls taken as missing: " + std::to_string(kinds[0]) + " no call, 0 half calls, 0 haploid or polyploid, " +
           std::to_string(kinds[1] + kinds[2]) + " beyond the hard-call threshold 0.1\n"},
  };
  for (const CallForms& forms : cases) {
    SCOPED_TRACE(forms.name);
    dir.Write("forms.vcf", CallsVcf(forms.format, forms.header, forms.form));
    Bgzip(dir / "forms.vcf", dir / "forms.vcf.gz", true);
    ConvertToBcf(dir / "forms.vcf", dir / "forms.bcf");
    for (const char* file : {"forms.vcf", "forms.vcf.gz", "forms.bcf"}) {
      std::vector<std::string> all = options;
      all.insert(all.end(), forms.options.begin(), forms.options.end());
      all.insert(all.end(), {"--threads", "3"});
      run = Screen(dir.path(), {"--vcf", file}, "forms", all);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      ExpectSameTables(dir, "plain", "forms", {"pairs.tsv", "snps.tsv"});
      EXPECT_NE(run.err.find(std::string(file) + ": " + forms.missingLine), std::string::npos) << run.err;
    }
    fs::remove(dir / "forms.vcf.gz.tbi");
  }
}

// ---- Samples matched with the phenotype table ------------------------------------------

// A GT-only VCF of the samples `columns` of `names`; the call of sample s at record r
// follows from s and r alone, so that a VCF of fewer samples keeps theirs.
std::string SamplesVcf(const std::vector<std::string>& names, const std::vector<int>& columns) {
  std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=2>\n"
                    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const int s : columns) vcf.append("\t").append(names[static_cast<std::size_t>(s)]);
  vcf += "\n";
  for (int r = 0; r < 25; ++r) {
    vcf += "2\t" + std::to_string(50 + 10 * r) + "\tm" + std::to_string(r) + "\tT\tC\t.\t.\t.\tGT";
    for (const int s : columns) vcf.append("\t").append(PlainGt((s * s + 3 * r + s * r) % 5 == 4 ? -1 : (s + 2 * r + s * r / 3) % 3));
    vcf += "\n";
  }
  return vcf;
}

struct SampleMatching {
  const char* name;
  std::vector<std::string> vcfNames;  // the VCF's sample names
  std::string pheno;                  // FID IID PHENO rows
  std::vector<std::string> options;
  std::string leftOut;                // the log's line
};

// Samples the table lacks, or lists without a value, are left out and counted: the run
// gives the tables of a VCF of the kept samples alone, whose groups are the table's.
TEST(VcfSamples, SamplesAbsentFromThePhenotypeTableAreLeftOutAndCounted) {
  constexpr int kSamples = 30;
  // Kept: every sample but 4, 11, 17 (absent) and 23 (a missing value).
  const auto absent = [](int s) { return s == 4 || s == 11 || s == 17; };
  const auto group = [](int s) { return s % 3 == 0 ? "1" : "2"; };
  std::vector<std::string> iids, delimited;
  std::string byIid = "FID IID PHENO\n", byBoth = "FID IID PHENO\n", kept = "FID IID PHENO\n";
  std::vector<int> all, keptColumns;
  // One row "FID IID VALUE" of a table.
  const auto row = [](const std::string& fid, const std::string& iid, const std::string& value) {
    return std::string(fid).append(" ").append(iid).append(" ").append(value).append("\n");
  };
  for (int s = 0; s < kSamples; ++s) {
    const std::string iid = std::string("s").append(std::to_string(s));
    const std::string fid = std::string("fam").append(std::to_string(s % 4));
    iids.push_back(iid);
    delimited.push_back(std::string(fid).append("_").append(iid));
    all.push_back(s);
    if (s == 23) {
      byIid += row("other", iid, "-9");
      byBoth += row(fid, iid, "-9");
      continue;
    }
    if (absent(s)) {
      // Listed under another FID: absent when both must match.
      if (s == 11) byBoth += row("famX", iid, group(s));
      continue;
    }
    keptColumns.push_back(s);
    kept += row("k", iid, group(s));
    byIid += row(std::string("f").append(std::to_string(s)), iid, group(s));  // any FID
    byBoth += row(fid, iid, group(s));
  }
  ScratchDir dir;
  dir.Write("kept.vcf", SamplesVcf(iids, keptColumns));
  dir.Write("kept.txt", kept);
  const std::vector<std::string> common = {"--pheno-name", "PHENO", "--partial-threshold", "-1", "--top", "10"};
  std::vector<std::string> options = common;
  options.insert(options.end(), {"--pheno", "kept.txt"});
  RunResult run = Screen(dir.path(), {"--vcf", "kept.vcf"}, "kept", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<SampleMatching> cases = {
      {"by IID, whatever the FID", iids, byIid, {},
       "left out 4 of 30 samples: 3 absent from p.txt, 1 with a missing value of PHENO in p.txt"},
      {"by FID and IID with --id-delim", delimited, byBoth, {"--id-delim", "_"},
       "left out 4 of 30 samples: 3 absent from p.txt, 1 with a missing value of PHENO in p.txt"},
  };
  for (const SampleMatching& matching : cases) {
    SCOPED_TRACE(matching.name);
    dir.Write("all.vcf", SamplesVcf(matching.vcfNames, all));
    dir.Write("p.txt", matching.pheno);
    options = common;
    options.insert(options.end(), {"--pheno", "p.txt"});
    options.insert(options.end(), matching.options.begin(), matching.options.end());
    run = Screen(dir.path(), {"--vcf", "all.vcf"}, "all", options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ExpectSameTables(dir, "kept", "all");
    EXPECT_NE(run.err.find(matching.leftOut + "\n"), std::string::npos) << run.err;
    EXPECT_NE(dir.Read("all.log").find(matching.leftOut + "\n"), std::string::npos);
  }
}

// ---- Bad input ---------------------------------------------------------------------------

const std::string kHeader =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
const std::string kColumns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\n";

struct BadVcf {
  const char* name;
  std::string file;     // written as bad.vcf (and bad.bcf from it) unless it names a .gz made below
  std::string content;  // of bad.vcf
  std::vector<std::string> options;
  std::string error;    // the one line on the error stream
};

TEST(VcfBadInput, FailsWithOneLineNamingTheFileAndRecordAndWritesNothing) {
  ScratchDir dir;
  dir.Write("p.txt", "FID IID PHENO\nf a 1\nf b 2\nf c 2\n");
  ASSERT_EQ(RunMakeDataset(dir.path(), {"--samples", "300", "--snps", "400", "--format", "vcf"}).exitStatus, 0);
  // Cut at the end-of-file block (a block boundary) and in the middle of a block.
  const std::string whole = dir.Read("data.vcf.gz");
  ASSERT_EQ(whole.substr(whole.size() - 28, 4), std::string("\x1f\x8b\x08\x04", 4));
  dir.Write("cut-at-block.vcf.gz", whole.substr(0, whole.size() - 28));
  dir.Write("cut-in-block.vcf.gz", whole.substr(0, whole.size() / 2));
  const std::string record = "1\t5\trs5\tA\tG\t.\t.\t.\t";
  // A BCF of two records, damaged in ways only its bytes can be: the second record's
  // FORMAT key names no header tag; the last record cut short (the compression whole);
  // the end-of-file block cut off.
  dir.Write("good.vcf", kHeader + kColumns + record + "GT\t0/1\t0/0\t1/1\n1\t7\trs7\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n");
  ConvertToBcf(dir / "good.vcf", dir / "good.bcf");
  ChangeBcf(dir / "good.bcf", dir / "undefined-tag.bcf", [](std::string& stream, std::size_t first) {
    const std::size_t second = BcfRecordAt(stream, first, 1);
    std::uint32_t shared = 0;
    std::memcpy(&shared, stream.data() + second, 4);
    ASSERT_EQ(stream[second + 8 + shared], '\x11');  // the FORMAT key: one 8-bit integer
    stream[second + 8 + shared + 1] = 100;
  });
  ChangeBcf(dir / "good.bcf", dir / "cut-record.bcf", [](std::string& stream, std::size_t) { stream.resize(stream.size() - 5); });
  const std::string good = dir.Read("good.bcf");
  dir.Write("cut-at-block.bcf", good.substr(0, good.size() - 28));
  fs::remove(dir / "good.vcf");
  fs::remove(dir / "good.bcf");
  const std::vector<BadVcf> cases = {
      {"not a VCF", "bad.vcf", "FID IID\n", {}, "bad.vcf: not a VCF or BCF file"},
      {"damaged header", "bad.vcf", "##fileformat=VCFv4.2\n#CHROM\tPOS\n1\t5\n", {},
       "bad.vcf: damaged header (htslib cannot read it)"},
      {"sample named twice", "bad.vcf", kHeader + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\ta\n", {},
       "bad.vcf: sample name 'a' appears twice in the header"},
      {"too few columns", "bad.vcf", kHeader + kColumns + "1\t5\trs5\tA\n", {},
       "bad.vcf: record 1:5: fewer than 9 tab-separated columns"},
      {"too few samples", "bad.vcf", kHeader + kColumns + record + "GT\t0/1\t0/0\n", {},
       "bad.vcf: record 1:5: htslib cannot parse it (2 sample columns; the header names 3 samples)"},
      {"POS not a number", "bad.vcf", kHeader + kColumns + "1\t5e\trs5\tA\tG\t.\t.\t.\tGT\t0/1\t0/0\t1/1\n", {},
       "bad.vcf: record 1:5e: POS '5e' is not a position"},
      {"allele beyond the record's", "bad.vcf", kHeader + kColumns + record + "GT\t0/1\t0/2\t1/1\n", {},
       "bad.vcf: record 1:5: GT '0/2' names allele 2; the record has 2 alleles (sample b)"},
      {"dosage field not defined", "bad.vcf", kHeader + kColumns + record + "DS\t0\t1\t2\n", {"--dosage", "DS"},
       "bad.vcf: --dosage DS: the header defines no FORMAT field DS"},
      {"dosage outside [0, 2]", "bad.vcf",
       kHeader + "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"d\">\n" + kColumns + record + "DS\t0\t2.5\t2\n",
       {"--dosage", "DS"}, "bad.vcf: record 1:5: dosage 2.5 is outside [0, 2] (sample b)"},
      {"probabilities not summing to 1", "bad.vcf",
       kHeader + "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"p\">\n" + kColumns + record +
           "GP\t1,0,0\t0,1,0\t0.5,0.2,0.1\n",
       {"--dosage", "GP"}, "bad.vcf: record 1:5: genotype probabilities sum to 0.8, not to 1 within 0.01 (sample c)"},
      {"no sample in the phenotype table", "bad.vcf",
       kHeader + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tx\ty\n" + record + "GT\t0/1\t0/0\n", {},
       "p.txt: no sample left after matching the samples of bad.vcf; 2 of 2 samples of bad.vcf left out"},
      {"BCF: allele beyond the record's", "bad.bcf", kHeader + kColumns + record + "GT\t0/1\t0/2\t1/1\n", {},
       "bad.bcf: record 1:5: GT names allele 2; the record has 2 alleles (sample b)"},
      {"BCF: dosage outside [0, 2]", "bad.bcf",
       kHeader + "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"d\">\n" + kColumns + record + "DS\t0\t2.5\t2\n",
       {"--dosage", "DS"}, "bad.bcf: record 1:5: dosage 2.5 is outside [0, 2] (sample b)"},
      {"BCF: probabilities not summing to 1", "bad.bcf",
       kHeader + "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"p\">\n" + kColumns + record +
           "GP\t1,0,0\t0,1,0\t0.5,0.2,0.1\n",
       {"--dosage", "GP"}, "bad.bcf: record 1:5: genotype probabilities sum to 0.8, not to 1 within 0.01 (sample c)"},
      // The record's GP is as wide as its widest sample's: the others end early.
      {"BCF: one sample with four probabilities", "bad.bcf",
       kHeader + "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"p\">\n" + kColumns + record +
           "GP\t1,0,0\t0,1,0\t0.5,0.2,0.1,0.2\n",
       {"--dosage", "GP"}, "bad.bcf: record 1:5: GP has 4 values; a diploid biallelic call has 3 (sample c)"},
      {"BCF: a FORMAT key that no header line defines", "undefined-tag.bcf", "", {},
       "undefined-tag.bcf: record 1:7: htslib cannot parse it (error code 2)"},
      {"BCF: the last record cut short", "cut-record.bcf", "", {},
       "cut-record.bcf: cannot be read past a damaged or cut compressed block"},
      {"BCF: cut at a block boundary", "cut-at-block.bcf", "", {},
       "cut-at-block.bcf: truncated: the end-of-file block of its compression is missing"},
      {"cut at a block boundary", "cut-at-block.vcf.gz", "", {},
       "cut-at-block.vcf.gz: truncated: the end-of-file block of its compression is missing"},
      {"cut in a block", "cut-in-block.vcf.gz", "", {},
       "cut-in-block.vcf.gz: truncated: the end-of-file block of its compression is missing"},
      {"missing file", "absent.vcf", "", {}, "absent.vcf: cannot be opened as a VCF or BCF file (No such file or directory)"},
  };
  for (const BadVcf& bad : cases) {
    SCOPED_TRACE(bad.name);
    if (!bad.content.empty()) dir.Write("bad.vcf", bad.content);
    if (bad.file == std::string("bad.bcf")) ConvertToBcf(dir / "bad.vcf", dir / "bad.bcf");
    const auto before = DirectorySnapshot(dir.path());
    const RunResult run = Screen(dir.path(), {"--vcf", bad.file, "--pheno", "p.txt", "--pheno-name", "PHENO"}, "out",
                                 bad.options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, bad.error + "\n");
    EXPECT_EQ(DirectorySnapshot(dir.path()), before);
  }
}

TEST(VcfBadInput, CommandLinesThatCannotWorkAreRefused) {
  ScratchDir dir;
  const std::vector<std::vector<std::string>> lines = {
      {"--vcf", "x.vcf", "--out", "o"},                                                   // no --pheno
      {"--vcf", "x.vcf", "--pheno", "p", "--pheno-name", "P"},                            // no --out
      {"--vcf", "x.vcf", "--bfile", "x", "--pheno", "p", "--pheno-name", "P", "--out", "o"},
      {"--bfile", "x", "--dosage", "DS", "--out", "o"},
      {"--vcf", "x.vcf", "--dosage", "AB", "--pheno", "p", "--pheno-name", "P", "--out", "o"},
      {"--vcf", "x.vcf", "--hard-call-threshold", "0.2", "--pheno", "p", "--pheno-name", "P", "--out", "o"},
      {"--vcf", "x.vcf", "--id-delim", "ab", "--pheno", "p", "--pheno-name", "P", "--out", "o"},
  };
  for (const auto& line : lines) {
    const RunResult run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), line);
    EXPECT_EQ(run.exitStatus, 2) << line[2];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// ---- The covariate fixture, written as VCF by R and bcftools -------------------------------

const std::string kFixtures = FIXTURES_DIR;

std::vector<std::string> CovarOptions() {
  return {"--pheno", kFixtures + "/vcf/covar.pheno", "--pheno-name", "PHENO", "--covar",
          kFixtures + "/covar/covariates.txt", "--covar-name", "age,sex,pc1", "--partial-threshold", "-1",
          "--follow-up-threshold", "0.5", "--top", "12"};
}

TEST(VcfFixture, VcfAndBcfWrittenByOtherToolsGiveTheFilesetsTablesWithTheFollowUp) {
  ScratchDir dir;
  RunResult run = Screen(dir.path(), {"--bfile", kFixtures + "/covar/covar"}, "bed", CovarOptions());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_GE(NamedTable(dir.Read("bed.pairs.tsv")).rows(), 28u) << "every pair of the 8 SNPs is recorded";
  for (const char* file : {"covar.vcf.gz", "covar.bcf"}) {
    for (const char* threads : {"1", "5"}) {
      SCOPED_TRACE(std::string(file) + " on " + threads + " threads");
      const std::string path = kFixtures + "/vcf/" + file;
      std::vector<std::string> options = CovarOptions();
      options.insert(options.end(), {"--threads", threads, "--report"});
      run = Screen(dir.path(), {"--vcf", path, "--id-delim", "_"}, "vcf", options);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      ExpectSameTables(dir, "bed", "vcf", {"pairs.tsv", "snps.tsv", "top.tsv", "followup.tsv"});
      EXPECT_TRUE(dir.Exists("vcf.report.html"));
      const std::string skipped = path +
                                  ": 10 records taken as SNPs; skipped 3: 1 with more than one ALT allele, 1 with ALT "
                                  "'.', '*' or a symbolic allele, 1 without GT (FILTER is not applied)\n";
      EXPECT_NE(run.err.find(skipped), std::string::npos) << run.err;
      EXPECT_NE(dir.Read("vcf.log").find(skipped), std::string::npos);
      EXPECT_NE(run.err.find(path + ": calls taken as missing: 8 no call, 0 half calls, 0 haploid or polyploid\n"),
                std::string::npos);
    }
  }
}

TEST(VcfFixture, ShardsOfAVcfRunMergeIntoTheWholeRunsTablesWithTheFollowUp) {
  ScratchDir dir;
  const std::vector<std::string> input = {"--vcf", kFixtures + "/vcf/covar.vcf.gz", "--id-delim", "_"};
  RunResult run = Screen(dir.path(), input, "whole", CovarOptions());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    std::vector<std::string> options = CovarOptions();
    options.insert(options.end(), {"--shard", shard, "--threads", "2"});
    run = Screen(dir.path(), input, "split", options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "split"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectSameTables(dir, "whole", "split", {"pairs.tsv", "snps.tsv", "top.tsv", "followup.tsv"});
  const std::string log = dir.Read("split.log");
  EXPECT_NE(log.find("10 records taken as SNPs; skipped 3"), std::string::npos) << log;
}

// --1 codes the phenotype table 1 case, 0 control: the fixture's table so recoded gives the
// tables of its own coding, in one run and through shards whose merge reads the VCF again
// for the follow-up; without --1 the recoded table has no case.
TEST(VcfFixture, CaseOneControlZeroGivesTheRunOfTwoAndOne) {
  ScratchDir dir;
  const std::vector<std::string> input = {"--vcf", kFixtures + "/vcf/covar.vcf.gz", "--id-delim", "_"};
  RunResult run = Screen(dir.path(), input, "two", CovarOptions());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto recode = [](const std::string& value) { return value == "2" ? "1" : value == "1" ? "0" : "-9"; };
  std::string table = "FID IID PHENO\n";
  const std::vector<std::string> rows = SplitLines(ReadFile(kFixtures + "/vcf/covar.pheno"));
  for (std::size_t row = 1; row < rows.size(); ++row) {
    const std::vector<std::string> f = Tokens(rows[row]);
    table += f[0] + " " + f[1] + " " + recode(f[2]) + "\n";
  }
  dir.Write("one.pheno", table);
  std::vector<std::string> options = CovarOptions();
  options[1] = "one.pheno";
  options.push_back("--1");
  run = Screen(dir.path(), input, "one", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectSameTables(dir, "two", "one", {"pairs.tsv", "snps.tsv", "top.tsv", "followup.tsv"});
  for (const char* shard : {"1/2", "2/2"}) {
    std::vector<std::string> sharded = options;
    sharded.insert(sharded.end(), {"--shard", shard});
    ASSERT_EQ(Screen(dir.path(), input, "split", sharded).exitStatus, 0);
  }
  run = RunProgram(PAIRSCREEN_MT_BIN, dir.path(), {"--merge", "split"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectSameTables(dir, "two", "split", {"pairs.tsv", "snps.tsv", "top.tsv", "followup.tsv"});
  options.pop_back();
  run = Screen(dir.path(), input, "none", options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("one.pheno: no case (phenotype 2) left"), std::string::npos) << run.err;
}

// A covariate table of other samples is refused before the screen, as with --bfile, and
// the line names the VCF as the list of samples.
TEST(VcfFixture, CovariatesOfOtherSamplesAreRefusedBeforeTheScreen) {
  ScratchDir dir;
  std::string table = "FID IID age\n";
  for (int i = 1; i <= 40; ++i) table += "fam1 other" + std::to_string(i) + " " + std::to_string(30 + i) + "\n";
  dir.Write("c.txt", table);
  const std::string vcf = kFixtures + "/vcf/covar.vcf.gz";
  const RunResult run = Screen(dir.path(), {"--vcf", vcf, "--id-delim", "_"}, "vcf",
                               {"--pheno", kFixtures + "/vcf/covar.pheno", "--pheno-name", "PHENO", "--covar",
                                "c.txt", "--covar-name", "age"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("c.txt: no sample left for the follow-up: the IDs do not match"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a sample of " + vcf), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("MarginalAssociation"), std::string::npos);
  for (const char* written : {"vcf.pairs.tsv", "vcf.snps.tsv", "vcf.log"}) EXPECT_FALSE(dir.Exists(written)) << written;
}

}  // namespace
}  // namespace testing_support
