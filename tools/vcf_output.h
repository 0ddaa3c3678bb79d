// make-dataset --format vcf|bcf: the genotypes of a data set as a bgzipped, indexed VCF
// (PREFIX.vcf.gz, PREFIX.vcf.gz.csi) or BCF (PREFIX.bcf, PREFIX.bcf.csi), written through
// htslib, with the phenotype table PREFIX.pheno beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Samples are named id1 .. idN (FID fam1 .. famN in the phenotype table), SNP j is
// "snpJ" at position j + 1 of contig 1 with REF A and ALT G, as in --format bed's .bim.
// phenotypes[r] is '1' for a case, '0' for a control. Throws std::runtime_error.
void write_vcf_set(const VcfSetLayout& layout, const SnpCalls& calls, const std::vector<char>& phenotypes);
