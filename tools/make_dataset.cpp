// make-dataset: writes a synthetic case-control genotype data set in the
// pairscreen input format, optionally with planted interacting SNP pairs.
//
// Every random quantity is a pure function of (seed, what, row, column), computed
// by a counter-based hash. That keeps memory independent of samples x SNPs, lets
// every data file be written row by row on its own, and makes the output bytes
// depend only on the options (no library distributions, whose output differs
// between standard library versions).

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vcf_output.h"

namespace {

constexpr const char* kProgram = "make-dataset";
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// ---------------------------------------------------------------------------
// Hashing and random numbers

// The splitmix64 finaliser: a bijective avalanche mix, good enough that
// consecutive counters give independent-looking 64-bit values.
constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kColumnStep = 0xD1B54A32D192ED03ULL;

// Separate domains so that, e.g., the allele frequency of SNP j and the
// genotype of row j never share a hash input.
enum class Domain : std::uint64_t {
    genotype = 1,
    allele_frequency = 2,
    phenotype = 3,
    planted_choice = 4,
    missing_call = 5,
};

std::uint64_t domain_key(std::uint64_t seed, Domain domain) {
    return mix64(mix64(seed + kGolden) ^ (static_cast<std::uint64_t>(domain) * kColumnStep));
}

std::uint64_t keyed_hash(std::uint64_t key, std::uint64_t counter) {
    return mix64(key + (counter + 1) * kGolden);
}

// 53 random bits map exactly onto the doubles of [0, 1).
double unit_interval(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// Lemire's multiply-shift: maps 64 random bits onto [0, n) without a division.
std::uint64_t below(std::uint64_t bits, std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(bits) * n) >> 64);
}

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ += kGolden;
        return mix64(state_);
    }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------
// Options

struct Options {
    std::string out_dir;
    std::uint64_t samples = 0;
    std::uint64_t snps = 0;
    std::uint64_t files = 1;
    double case_fraction = 0.5;
    std::uint64_t seed = 1;
    double maf_min = 0.05;
    double maf_max = 0.5;
    bool crlf = false;
    char separator = ' ';
    std::uint64_t planted = 0;
    double planted_effect = 0.35;
    bool bed = false;  // --format bed: a PLINK 1 binary fileset instead of text files
    std::string vcf_format;  // --format vcf|bcf (bed is set too): the same genotypes as VCF or BCF
    std::string prefix = "data";
    bool prefix_given = false;
    double missing_rate = 0.0;
    bool missing_given = false;
    bool help = false;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void print_usage() {
    static const char text[] =
        "Usage: make-dataset --out DIR --samples N --snps P [options]\n"
        "\n"
        "Writes a synthetic case-control genotype data set into DIR (created if\n"
        "missing): filenamelist.txt, data1.txt .. dataF.txt and planted.txt.\n"
        "Each data line is the phenotype (0 control, 1 case) followed by one\n"
        "genotype (0, 1, 2 = minor allele count) per SNP column of that file.\n"
        "With --format bed it writes the PLINK 1 binary fileset PREFIX.bed,\n"
        "PREFIX.bim, PREFIX.fam (SNP-major) and planted.txt instead: the same\n"
        "genotypes, counted as copies of the .bim's second allele (A2 = G,\n"
        "A1 = A), and the same phenotypes coded 1 control, 2 case.\n"
        "\n"
        "Options:\n"
        "  --out DIR              output directory (required)\n"
        "  --samples N            number of samples, N >= 1 (required)\n"
        "  --snps P               number of SNPs, P >= 1 (required)\n"
        "  --files F              number of data files, 1 <= F <= P (default 1);\n"
        "                         columns are split as evenly as possible, the\n"
        "                         first files taking the extra column\n"
        "  --case-fraction X      base case probability, 0 < X < 1 (default 0.5)\n"
        "  --seed S               64-bit seed (default 1)\n"
        "  --maf-min A            smallest minor allele frequency (default 0.05)\n"
        "  --maf-max B            largest minor allele frequency (default 0.5);\n"
        "                         0 < A <= B <= 0.5\n"
        "  --line-end lf|crlf     line terminator (default lf)\n"
        "  --separator space|tab  token separator (default space)\n"
        "  --planted K            number of planted interacting pairs, 2K <= P\n"
        "                         (default 0)\n"
        "  --planted-effect E     effect size of each planted pair, 0 <= E <= 1\n"
        "                         (default 0.35)\n"
        "  --format text|bed|vcf|bcf  what to write (default text); vcf and bcf\n"
        "                         write PREFIX.vcf.gz or PREFIX.bcf (bgzipped,\n"
        "                         indexed) of the bed fileset's genotypes, REF A1,\n"
        "                         ALT A2, and PREFIX.pheno (FID IID PHENO)\n"
        "  --prefix NAME          file name prefix of the bed fileset in DIR\n"
        "                         (default data; --format bed only)\n"
        "  --missing R            probability of each call being missing,\n"
        "                         0 <= R < 1 (--format bed only; default 0)\n"
        "  --help                 print this text and exit\n"
        "\n"
        "Model:\n"
        "  Each SNP j gets an allele frequency uniform in [A, B]; genotypes are\n"
        "  drawn under Hardy-Weinberg equilibrium, independently per sample.\n"
        "  Planted pair k is made of one SNP drawn from index stratum k and one\n"
        "  from stratum k+K of 2K equal strata; planted SNPs have allele\n"
        "  frequency 0.5 regardless of A and B. With s(a,b) = +1 when a and b are\n"
        "  both heterozygous or both homozygous, -1 otherwise, a sample is a case\n"
        "  with probability\n"
        "      clamp(X + E * sum_k s(gA_k, gB_k), 0, 1).\n"
        "  Given either SNP of a pair alone, s is +1 or -1 with probability 1/2,\n"
        "  so each planted SNP has no marginal effect in expectation while the\n"
        "  pair's joint genotype is strongly associated. With several pairs the\n"
        "  clamp shares the probability range, weakening each pair somewhat.\n"
        "  planted.txt lists each pair as \"snpA snpB\" (0-based, snpA < snpB),\n"
        "  SNP index counting columns over all files in list order.\n"
        "  Missing calls are drawn independently of the genotypes, so the calls\n"
        "  that remain are the ones written without --missing.\n"
        "  Output bytes depend only on the options; genotypes do not depend on\n"
        "  --files, --samples or the format options.\n";
    std::fputs(text, stdout);
}

std::uint64_t parse_unsigned(std::string_view option, std::string_view value) {
    std::uint64_t result = 0;
    const char* first = value.data();
    const char* last = first + value.size();
    auto [end, ec] = std::from_chars(first, last, result);
    if (value.empty() || ec != std::errc() || end != last) {
        throw UsageError(std::string(option) + " expects a non-negative integer, got '" +
                         std::string(value) + "'");
    }
    return result;
}

double parse_real(std::string_view option, std::string_view value) {
    double result = 0.0;
    const char* first = value.data();
    const char* last = first + value.size();
    auto [end, ec] = std::from_chars(first, last, result);
    if (value.empty() || ec != std::errc() || end != last || !std::isfinite(result)) {
        throw UsageError(std::string(option) + " expects a number, got '" + std::string(value) +
                         "'");
    }
    return result;
}

template <typename Choice>
Choice parse_choice(std::string_view option, std::string_view value, std::string_view first_name,
                    Choice first_choice, std::string_view second_name, Choice second_choice) {
    if (value == first_name) return first_choice;
    if (value == second_name) return second_choice;
    throw UsageError(std::string(option) + " expects " + std::string(first_name) + " or " +
                     std::string(second_name) + ", got '" + std::string(value) + "'");
}

bool is_known_option(std::string_view name) {
    static constexpr std::string_view known[] = {
        "--out",  "--samples", "--snps",     "--files",     "--case-fraction", "--seed",
        "--maf-min", "--maf-max", "--line-end", "--separator", "--planted",     "--planted-effect",
        "--format", "--prefix", "--missing"};
    return std::find(std::begin(known), std::end(known), name) != std::end(known);
}

void apply_option(Options& options, std::string_view name, std::string_view value) {
    if (name == "--out") {
        if (value.empty()) throw UsageError("--out expects a directory name");
        options.out_dir = std::string(value);
    } else if (name == "--samples") {
        options.samples = parse_unsigned(name, value);
    } else if (name == "--snps") {
        options.snps = parse_unsigned(name, value);
    } else if (name == "--files") {
        options.files = parse_unsigned(name, value);
    } else if (name == "--case-fraction") {
        options.case_fraction = parse_real(name, value);
    } else if (name == "--seed") {
        options.seed = parse_unsigned(name, value);
    } else if (name == "--maf-min") {
        options.maf_min = parse_real(name, value);
    } else if (name == "--maf-max") {
        options.maf_max = parse_real(name, value);
    } else if (name == "--line-end") {
        options.crlf = parse_choice(name, value, "lf", false, "crlf", true);
    } else if (name == "--separator") {
        options.separator = parse_choice(name, value, "space", ' ', "tab", '\t');
    } else if (name == "--planted") {
        options.planted = parse_unsigned(name, value);
    } else if (name == "--planted-effect") {
        options.planted_effect = parse_real(name, value);
    } else if (name == "--format") {
        if (value == "vcf" || value == "bcf") {
            options.vcf_format = std::string(value);
            options.bed = true;  // every rule of --format bed holds
        } else {
            options.bed = parse_choice(name, value, "text", false, "bed", true);
        }
    } else if (name == "--prefix") {
        if (value.empty() || value.find('/') != std::string_view::npos) {
            throw UsageError("--prefix expects a file name without '/', got '" + std::string(value) + "'");
        }
        options.prefix = std::string(value);
        options.prefix_given = true;
    } else if (name == "--missing") {
        options.missing_rate = parse_real(name, value);
        options.missing_given = true;
    } else {
        throw UsageError("unknown option '" + std::string(name) + "'");
    }
}

// Checked after parsing so that option order does not matter (e.g. --files
// before --snps).
void validate(const Options& o) {
    if (o.out_dir.empty()) throw UsageError("--out is required");
    if (o.samples == 0) throw UsageError("--samples is required and must be at least 1");
    if (o.snps == 0) throw UsageError("--snps is required and must be at least 1");
    if (o.files < 1 || o.files > o.snps) {
        throw UsageError("--files must be between 1 and the number of SNPs (" +
                         std::to_string(o.snps) + "), got " + std::to_string(o.files));
    }
    if (!(o.case_fraction > 0.0 && o.case_fraction < 1.0)) {
        throw UsageError("--case-fraction must be strictly between 0 and 1");
    }
    if (!(o.maf_min > 0.0)) throw UsageError("--maf-min must be greater than 0");
    if (!(o.maf_max <= 0.5)) throw UsageError("--maf-max must be at most 0.5");
    if (!(o.maf_min <= o.maf_max)) throw UsageError("--maf-min must not exceed --maf-max");
    if (o.planted > o.snps / 2) {
        throw UsageError("--planted K needs 2K <= number of SNPs (" + std::to_string(o.snps) +
                         "), got K = " + std::to_string(o.planted));
    }
    if (!(o.planted_effect >= 0.0 && o.planted_effect <= 1.0)) {
        throw UsageError("--planted-effect must be between 0 and 1");
    }
    if (!(o.missing_rate >= 0.0 && o.missing_rate < 1.0)) {
        throw UsageError("--missing must be at least 0 and below 1");
    }
    // The text format has no way to write a missing call.
    if (!o.bed && o.missing_given) throw UsageError("--missing needs --format bed");
    if (!o.bed && o.prefix_given) throw UsageError("--prefix needs --format bed");
    if (o.bed && o.files != 1) throw UsageError("--files applies to --format text only");
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (!arg.starts_with("--")) throw UsageError("unexpected argument '" + std::string(arg) + "'");
        const auto equals = arg.find('=');
        if (equals != std::string_view::npos) {
            apply_option(options, arg.substr(0, equals), arg.substr(equals + 1));
            continue;
        }
        if (!is_known_option(arg)) throw UsageError("unknown option '" + std::string(arg) + "'");
        if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
        apply_option(options, arg, argv[++i]);
    }
    validate(options);
    return options;
}

// ---------------------------------------------------------------------------
// Model

struct SnpPair {
    std::uint64_t a;
    std::uint64_t b;
};

// Genotype draws compare one 64-bit hash against two cumulative thresholds, so
// the count of minor alleles is (h < at_least_one) + (h < two).
struct GenotypeThresholds {
    std::uint64_t two;
    std::uint64_t at_least_one;
};

GenotypeThresholds thresholds_for(double minor_allele_frequency) {
    const double p = minor_allele_frequency;
    const double q = 1.0 - p;
    // p <= 0.5 keeps both probabilities <= 0.75, well inside the uint64 range.
    const double two = p * p;
    const double at_least_one = 1.0 - q * q;
    return {static_cast<std::uint64_t>(std::ldexp(two, 64)),
            static_cast<std::uint64_t>(std::ldexp(at_least_one, 64))};
}

// Strata keep the planted SNPs spread over the whole index range, and pairing
// stratum k with stratum k+K keeps the two SNPs of a pair far apart (usually in
// different files).
std::vector<SnpPair> choose_planted_pairs(const Options& o) {
    std::vector<SnpPair> pairs;
    if (o.planted == 0) return pairs;
    const std::uint64_t strata = 2 * o.planted;
    SplitMix64 rng(domain_key(o.seed, Domain::planted_choice));
    std::vector<std::uint64_t> chosen(strata);
    for (std::uint64_t s = 0; s < strata; ++s) {
        const std::uint64_t lo = static_cast<std::uint64_t>((static_cast<unsigned __int128>(s) * o.snps) / strata);
        const std::uint64_t hi = static_cast<std::uint64_t>((static_cast<unsigned __int128>(s + 1) * o.snps) / strata);
        chosen[s] = lo + below(rng.next(), hi - lo);
    }
    for (std::uint64_t k = 0; k < o.planted; ++k) pairs.push_back({chosen[k], chosen[k + o.planted]});
    return pairs;
}

std::vector<GenotypeThresholds> snp_thresholds(const Options& o, const std::vector<SnpPair>& planted) {
    const std::uint64_t key = domain_key(o.seed, Domain::allele_frequency);
    std::vector<GenotypeThresholds> thresholds(o.snps);
    for (std::uint64_t j = 0; j < o.snps; ++j) {
        const double u = unit_interval(keyed_hash(key, j));
        const double maf = o.maf_min + (o.maf_max - o.maf_min) * u;
        thresholds[j] = thresholds_for(std::min(maf, o.maf_max));
    }
    // Frequency 0.5 makes the heterozygote indicator a fair coin, which is what
    // makes the planted interaction free of marginal effects.
    for (const SnpPair& pair : planted) {
        thresholds[pair.a] = thresholds_for(0.5);
        thresholds[pair.b] = thresholds_for(0.5);
    }
    return thresholds;
}

class GenotypeSource {
public:
    GenotypeSource(std::uint64_t seed, const std::vector<GenotypeThresholds>& thresholds)
        : key_(domain_key(seed, Domain::genotype)), thresholds_(thresholds) {}

    std::uint64_t row_key(std::uint64_t row) const { return mix64(key_ + (row + 1) * kGolden); }

    static std::uint64_t column_hash(std::uint64_t row_key, std::uint64_t column) {
        return mix64(row_key + column * kColumnStep);
    }

    int genotype(std::uint64_t row_key, std::uint64_t column) const {
        const std::uint64_t h = column_hash(row_key, column);
        const GenotypeThresholds& t = thresholds_[column];
        return static_cast<int>(h < t.at_least_one) + static_cast<int>(h < t.two);
    }

    const std::vector<GenotypeThresholds>& thresholds() const { return thresholds_; }

private:
    std::uint64_t key_;
    const std::vector<GenotypeThresholds>& thresholds_;
};

// +1 when both SNPs are heterozygous or both homozygous. Under allele frequency
// 0.5 every row and column of this table has zero weighted sum.
int interaction_sign(int genotype_a, int genotype_b) {
    return ((genotype_a == 1) == (genotype_b == 1)) ? 1 : -1;
}

double case_probability(const Options& o, const GenotypeSource& genotypes,
                        const std::vector<SnpPair>& planted, std::uint64_t row_key) {
    int sign_sum = 0;
    for (const SnpPair& pair : planted) {
        sign_sum += interaction_sign(genotypes.genotype(row_key, pair.a),
                                     genotypes.genotype(row_key, pair.b));
    }
    const double p = o.case_fraction + o.planted_effect * static_cast<double>(sign_sum);
    return std::clamp(p, 0.0, 1.0);
}

// One byte per sample is affordable even for very large runs, and computing the
// phenotypes once keeps every file consistent.
std::vector<char> draw_phenotypes(const Options& o, const GenotypeSource& genotypes,
                                  const std::vector<SnpPair>& planted) {
    const std::uint64_t key = domain_key(o.seed, Domain::phenotype);
    std::vector<char> phenotypes(o.samples);
    for (std::uint64_t r = 0; r < o.samples; ++r) {
        const double p = case_probability(o, genotypes, planted, genotypes.row_key(r));
        const bool is_case = unit_interval(keyed_hash(key, r)) < p;
        phenotypes[r] = is_case ? '1' : '0';
    }
    return phenotypes;
}

// ---------------------------------------------------------------------------
// Output

class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) fail("cannot create");
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (file_ != nullptr) std::fclose(file_);
    }

    void write(const char* data, std::size_t size) {
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) fail("cannot write");
    }
    void write(std::string_view text) { write(text.data(), text.size()); }

    void close() {
        FILE* f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0) fail("cannot finish writing");
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string(what) + " '" + path_.string() +
                                 "': " + std::strerror(errno));
    }

    std::filesystem::path path_;
    FILE* file_ = nullptr;
};

std::string data_file_name(std::uint64_t file_index) {
    return "data" + std::to_string(file_index + 1) + ".txt";
}

struct ColumnRange {
    std::uint64_t begin;
    std::uint64_t end;
};

ColumnRange columns_of_file(const Options& o, std::uint64_t file_index) {
    const std::uint64_t base = o.snps / o.files;
    const std::uint64_t extra = o.snps % o.files;
    const std::uint64_t begin = file_index * base + std::min(file_index, extra);
    const std::uint64_t width = base + (file_index < extra ? 1 : 0);
    return {begin, begin + width};
}

std::string_view line_end(const Options& o) { return o.crlf ? std::string_view("\r\n") : "\n"; }

char* append_genotypes(char* out, char separator, std::uint64_t row_key, ColumnRange columns,
                       const GenotypeThresholds* thresholds) {
    for (std::uint64_t j = columns.begin; j < columns.end; ++j) {
        const std::uint64_t h = GenotypeSource::column_hash(row_key, j);
        const GenotypeThresholds t = thresholds[j];
        out[0] = separator;
        out[1] = static_cast<char>('0' + static_cast<int>(h < t.at_least_one) + static_cast<int>(h < t.two));
        out += 2;
    }
    return out;
}

void write_data_file(const Options& o, const std::filesystem::path& path, ColumnRange columns,
                     const GenotypeSource& genotypes, const std::vector<char>& phenotypes) {
    const std::string_view eol = line_end(o);
    const std::size_t line_bytes = 1 + 2 * (columns.end - columns.begin) + eol.size();
    const std::size_t buffer_bytes = std::max<std::size_t>(std::size_t{1} << 22, 2 * line_bytes);
    std::vector<char> buffer(buffer_bytes);
    char* const start = buffer.data();
    char* const limit = start + buffer_bytes - line_bytes;
    char* out = start;

    OutputFile file(path);
    for (std::uint64_t r = 0; r < o.samples; ++r) {
        if (out > limit) {
            file.write(start, static_cast<std::size_t>(out - start));
            out = start;
        }
        *out++ = phenotypes[r];
        out = append_genotypes(out, o.separator, genotypes.row_key(r), columns,
                               genotypes.thresholds().data());
        std::memcpy(out, eol.data(), eol.size());
        out += eol.size();
    }
    file.write(start, static_cast<std::size_t>(out - start));
    file.close();
}

void write_file_list(const Options& o, const std::filesystem::path& dir) {
    std::string text;
    for (std::uint64_t f = 0; f < o.files; ++f) text += data_file_name(f) + "\n";
    OutputFile file(dir / "filenamelist.txt");
    file.write(text);
    file.close();
}

void write_planted(const std::vector<SnpPair>& planted, const std::filesystem::path& dir) {
    std::string text;
    for (const SnpPair& pair : planted) {
        text += std::to_string(pair.a) + " " + std::to_string(pair.b) + "\n";
    }
    OutputFile file(dir / "planted.txt");
    file.write(text);
    file.close();
}

void make_directory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create directory '" + dir.string() + "': " + ec.message());
    if (!std::filesystem::is_directory(dir)) {
        throw std::runtime_error("'" + dir.string() + "' exists and is not a directory");
    }
}

// ---------------------------------------------------------------------------
// PLINK 1 binary fileset

// Whether a call is missing, from a domain of its own so that the genotypes drawn do
// not depend on --missing.
class MissingCalls {
public:
    MissingCalls(std::uint64_t seed, double rate)
        : key_(domain_key(seed, Domain::missing_call)),
          threshold_(static_cast<std::uint64_t>(std::ldexp(rate, 64))),
          none_(rate == 0.0) {}

    std::uint64_t row_key(std::uint64_t row) const { return mix64(key_ + (row + 1) * kGolden); }
    bool missing(std::uint64_t row_key, std::uint64_t column) const {
        return !none_ && GenotypeSource::column_hash(row_key, column) < threshold_;
    }

private:
    std::uint64_t key_;
    std::uint64_t threshold_;
    bool none_;
};

// The 2-bit .bed value of a call: 0 two copies of A1, 2 heterozygous, 3 two copies of
// A2, 1 missing; the genotype counts copies of A2.
constexpr std::uint8_t kBedValueOfGenotype[3] = {0, 2, 3};
constexpr std::uint8_t kBedMissing = 1;

void write_bed(const Options& o, const std::filesystem::path& path, const GenotypeSource& genotypes) {
    const MissingCalls missing(o.seed, o.missing_rate);
    std::vector<std::uint64_t> genotype_keys(o.samples);
    std::vector<std::uint64_t> missing_keys(o.samples);
    for (std::uint64_t r = 0; r < o.samples; ++r) {
        genotype_keys[r] = genotypes.row_key(r);
        missing_keys[r] = missing.row_key(r);
    }
    const std::size_t snp_bytes = static_cast<std::size_t>((o.samples + 3) / 4);
    std::vector<std::uint8_t> snp(snp_bytes);
    OutputFile file(path);
    static const std::uint8_t magic[] = {0x6c, 0x1b, 0x01};  // SNP-major
    file.write(reinterpret_cast<const char*>(magic), sizeof magic);
    for (std::uint64_t j = 0; j < o.snps; ++j) {
        std::fill(snp.begin(), snp.end(), std::uint8_t{0});
        for (std::uint64_t r = 0; r < o.samples; ++r) {
            const std::uint8_t value = missing.missing(missing_keys[r], j)
                                           ? kBedMissing
                                           : kBedValueOfGenotype[genotypes.genotype(genotype_keys[r], j)];
            snp[r / 4] = static_cast<std::uint8_t>(snp[r / 4] | (value << (2 * (r % 4))));
        }
        file.write(reinterpret_cast<const char*>(snp.data()), snp.size());
    }
    file.close();
}

// Writes the lines that fields(index, line) makes for index = 0 .. count - 1.
template <typename Fields>
void write_lines(const Options& o, const std::filesystem::path& path, std::uint64_t count, Fields fields) {
    const std::string_view eol = line_end(o);
    std::string text;
    std::vector<std::string> line;
    OutputFile file(path);
    for (std::uint64_t i = 0; i < count; ++i) {
        line.clear();
        fields(i, line);
        for (std::size_t f = 0; f < line.size(); ++f) {
            if (f > 0) text.push_back(o.separator);
            text.append(line[f]);
        }
        text.append(eol);
        if (text.size() >= (std::size_t{1} << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    file.close();
}

void write_fam(const Options& o, const std::filesystem::path& path, const std::vector<char>& phenotypes) {
    write_lines(o, path, o.samples, [&](std::uint64_t r, std::vector<std::string>& line) {
        const std::string n = std::to_string(r + 1);
        line = {"fam" + n, "id" + n, "0", "0", "0", phenotypes[r] == '1' ? "2" : "1"};
    });
}

void write_bim(const Options& o, const std::filesystem::path& path) {
    write_lines(o, path, o.snps, [](std::uint64_t j, std::vector<std::string>& line) {
        line = {"1", "snp" + std::to_string(j), "0", std::to_string(j + 1), "A", "G"};
    });
}

void write_vcf_format(const Options& o, const std::filesystem::path& dir, const GenotypeSource& genotypes,
                      const std::vector<char>& phenotypes) {
    const MissingCalls missing(o.seed, o.missing_rate);
    std::vector<std::uint64_t> genotype_keys(o.samples), missing_keys(o.samples);
    for (std::uint64_t r = 0; r < o.samples; ++r) {
        genotype_keys[r] = genotypes.row_key(r);
        missing_keys[r] = missing.row_key(r);
    }
    const SnpCalls calls = [&](std::uint64_t j, std::int8_t* out) {
        for (std::uint64_t r = 0; r < o.samples; ++r) {
            out[r] = missing.missing(missing_keys[r], j) ? std::int8_t{-1}
                                                          : static_cast<std::int8_t>(genotypes.genotype(genotype_keys[r], j));
        }
    };
    write_vcf_set({dir, o.prefix, o.vcf_format == "bcf", o.samples, o.snps}, calls, phenotypes);
}

void write_text_set(const Options& o, const std::filesystem::path& dir, const GenotypeSource& genotypes,
                    const std::vector<char>& phenotypes) {
    write_file_list(o, dir);
    for (std::uint64_t f = 0; f < o.files; ++f) {
        write_data_file(o, dir / data_file_name(f), columns_of_file(o, f), genotypes, phenotypes);
    }
}

void write_bed_set(const Options& o, const std::filesystem::path& dir, const GenotypeSource& genotypes,
                   const std::vector<char>& phenotypes) {
    write_fam(o, dir / (o.prefix + ".fam"), phenotypes);
    write_bim(o, dir / (o.prefix + ".bim"));
    write_bed(o, dir / (o.prefix + ".bed"), genotypes);
}

void generate(const Options& o) {
    const std::filesystem::path dir(o.out_dir);
    make_directory(dir);
    const std::vector<SnpPair> planted = choose_planted_pairs(o);
    const std::vector<GenotypeThresholds> thresholds = snp_thresholds(o, planted);
    const GenotypeSource genotypes(o.seed, thresholds);
    const std::vector<char> phenotypes = draw_phenotypes(o, genotypes, planted);

    if (!o.vcf_format.empty()) {
        write_vcf_format(o, dir, genotypes, phenotypes);
    } else if (o.bed) {
        write_bed_set(o, dir, genotypes, phenotypes);
    } else {
        write_text_set(o, dir, genotypes, phenotypes);
    }
    write_planted(planted, dir);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for usage.\n", kProgram, e.what(), kProgram);
        return kExitUsage;
    }
    if (options.help) {
        print_usage();
        return 0;
    }
    try {
        generate(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitFailure;
    }
    return 0;
}
