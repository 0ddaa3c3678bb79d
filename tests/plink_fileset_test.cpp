// Opening PLINK 1 filesets: the fixture written by snpStats decodes to the table R wrote
// beside it, phenotypes come from the .fam or a phenotype file with the left-out samples
// counted by reason, and every kind of broken input gives its one-line message.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/internal_error.h"
#include "core/run_error.h"
#include "formats/plink/bed_decode.h"
#include "formats/plink/bed_file.h"
#include "formats/plink/input_text.h"
#include "formats/plink/plink_fileset.h"
#include "core/genotype_types.h"
#include "test_support.h"

namespace pairscreen {
namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::SplitLines;

// Path prefix shared by the fixture's members; the opener appends .bed, .bim and .fam to such a
// prefix, and the table is at the same prefix plus .expected.txt.
const std::string kFixture = std::string(FIXTURES_DIR) + "/plink/small";

// Splits on runs of whitespace, so tabs, repeated blanks and a trailing carriage return leave no
// empty fields. The result is built from an iterator pair, not from a list of two strings.
std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The message of the RunError that f throws, or "" when it throws none.
template <typename F>
std::string ErrorOf(F f) {
  // Only RunError is turned into text. An exception of an unrelated type leaves this function and
  // fails the test, so an internal failure cannot pass for a message to the user.
  try {
    f();
  } catch (const RunError& e) {
    return e.what();
  }
  // An empty result means that f finished normally, so comparing it with a non-empty expected
  // message also fails when the refusal never came.
  return "";
}

// The genotype of every sample of every SNP, -1 for a missing call or a left-out sample,
// decoded through the planes.
std::vector<std::vector<int>> DecodeAll(const PlinkFileset& fileset) {
  // The layout fixes how many 64-bit words each group's planes have, and each sample's
  // indexInGroup says which bit is its own. Both come from the same sample list, so the loops
  // below can invert the decoding without reading a .bed code themselves.
  const DecodeLayout layout = MakeDecodeLayout(fileset.samples);
  const BedReader reader = OpenBedReader(fileset);
  const std::int64_t snps = static_cast<std::int64_t>(fileset.markers.size());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(snps * fileset.bytesPerSnp));
  // The range is half open, from SNP 0 up to but not including snps, and the buffer holds
  // bytesPerSnp bytes for each, so SNP s starts at s * bytesPerSnp.
  reader.ReadSnps(0, snps, bytes.data());
  // Indexed by sample first and SNP second, the order of the rows and columns of R's table. The -1
  // fill stays for a sample whose bit is in none of the three planes, which is how a missing call
  // shows.
  std::vector<std::vector<int>> codes(fileset.samples.size(), std::vector<int>(static_cast<std::size_t>(snps), -1));
  for (std::int64_t s = 0; s < snps; ++s) {
    // New zeroed planes for each SNP, so no bit of the previous one can be counted. A group
    // without samples has zero words, and nothing below indexes its planes because no sample
    // belongs to it.
    std::vector<Word> planes[3][2];
    SnpPlaneTargets targets;
    for (int g = 0; g < 3; ++g) {
      for (int k = 0; k < 2; ++k) {
        planes[g][k].assign(static_cast<std::size_t>(layout.words[k]), 0);
        targets.genotype[g][k] = planes[g][k].data();
      }
    }
    DecodeBedSnp(bytes.data() + s * fileset.bytesPerSnp, layout, targets);
    for (std::size_t i = 0; i < fileset.samples.size(); ++i) {
      const PlinkSample& sample = fileset.samples[i];
      // A left-out sample has no bit in any plane, so its indexInGroup must not be used as a
      // position.
      if (sample.group == kLeftOutGroup) continue;
      // For example, indexInGroup 70 is bit 6 of word 1: 70 / 64 = 1 and 70 % 64 = 6.
      const std::size_t word = static_cast<std::size_t>(sample.indexInGroup / 64);
      const Word bit = Word{1} << (sample.indexInGroup % 64);
      for (int g = 0; g < 3; ++g) {
        if ((planes[g][sample.group][word] & bit) == 0) continue;
        // A call is one genotype at most, so the entry must still be -1 when a plane claims it.
        // The loop goes on after a hit in order to catch a second plane holding the same sample.
        EXPECT_EQ(codes[i][static_cast<std::size_t>(s)], -1) << "sample " << i << " in two planes";
        codes[i][static_cast<std::size_t>(s)] = g;
      }
    }
  }
  return codes;
}

TEST(PlinkFileset, FixtureDecodesToTheTableWrittenByR) {
  const PlinkFileset fileset = OpenPlinkFileset(kFixture, std::nullopt);
  // R's table has one header row and one row per sample, 24 rows for 23 samples. Its first three
  // columns are the FID, IID and phenotype, so SNP j is in column j + 3.
  const std::vector<std::string> rows = SplitLines(ReadFile(kFixture + ".expected.txt"));
  ASSERT_EQ(rows.size(), 24u);
  const std::vector<std::string> header = Tokens(rows[0]);
  ASSERT_EQ(fileset.samples.size(), 23u);
  ASSERT_EQ(fileset.markers.size(), header.size() - 3);
  // 23 samples at 2 bits each are 46 bits, which round up to 6 bytes; the last 2 bits are padding.
  EXPECT_EQ(fileset.bytesPerSnp, 6);
  for (std::size_t j = 0; j < fileset.markers.size(); ++j) EXPECT_EQ(fileset.markers[j].id, header[j + 3]);
  // Line 6 of small.bim: 7 rs106 0 120000000 C G.
  EXPECT_EQ(fileset.markers[5].chr, "7");
  EXPECT_EQ(fileset.markers[5].pos, 120000000);
  EXPECT_EQ(fileset.markers[5].a1, "C");
  EXPECT_EQ(fileset.markers[5].a2, "G");
  EXPECT_EQ(fileset.markers[7].chr, "X");

  const std::vector<std::vector<int>> codes = DecodeAll(fileset);
  std::int32_t cases = 0, controls = 0;
  for (std::size_t i = 0; i < fileset.samples.size(); ++i) {
    // Row 0 is the header, so sample i is on row i + 1. This also requires that the opener keeps
    // the samples in .fam order, with the left-out ones still in their places.
    const std::vector<std::string> expected = Tokens(rows[i + 1]);
    const PlinkSample& sample = fileset.samples[i];
    EXPECT_EQ(sample.fid, expected[0]);
    EXPECT_EQ(sample.iid, expected[1]);
    // Phenotype 2 is a case and 1 a control; any other value leaves the sample out.
    const std::int32_t group = expected[2] == "2" ? kCaseGroup : expected[2] == "1" ? kControlGroup : kLeftOutGroup;
    ASSERT_EQ(sample.group, group) << "sample " << i;
    if (group == kLeftOutGroup) continue;
    // Kept samples are numbered from 0 within their own group in file order. The counters move
    // only here, so after the loop they are also the group sizes expected of ncase and nctrl.
    EXPECT_EQ(sample.indexInGroup, group == kCaseGroup ? cases++ : controls++);
    for (std::size_t j = 0; j < fileset.markers.size(); ++j) {
      const std::string& value = expected[j + 3];
      EXPECT_EQ(codes[i][j], value == "NA" ? -1 : std::stoi(value)) << "sample " << i << " SNP " << j;
    }
  }
  EXPECT_EQ(fileset.ncase, cases);
  EXPECT_EQ(fileset.nctrl, controls);
  EXPECT_EQ(fileset.excluded.missingInFam, 2);  // phenotypes 0 and -9
  EXPECT_EQ(fileset.excluded.total(), 2);
}

// The fixture's samples fam1 id1 .. fam12 id1 under a phenotype file that lists some.
TEST(PlinkFileset, PhenotypeFileReplacesTheFamColumnAndCountsWhoIsLeftOut) {
  // Five of the fixture's samples are listed and the other 18 are not, so the counts by reason
  // must add up: 2 cases, 1 control, 2 missing and 18 absent make 23.
  ScratchDir scratch;
  // fam3 id1 (phenotype 0 in the .fam) becomes a case; fam1 id2 a control; fam2 id1 is
  // missing (-9) and fam2 id2 missing ("x"); fam4 id1 appears but not in the .fam.
  scratch.Write("pheno.txt",
                "FID IID other T2D\n"
                "fam1 id1 5 2\n"
                "fam1 id2 5 1\n"
                "\n"
                "fam2 id1 5 -9\r\n"
                "fam2 id2 5 x\n"
                "fam3 id1 5 2\n"
                "fam99 id1 5 1\n");
  // The column is chosen by its name, T2D, and not by its place: the column before it holds 5 for
  // every sample, which is neither a case nor a control.
  const PlinkFileset fileset = OpenPlinkFileset(kFixture, PhenotypeColumn{(scratch / "pheno.txt").string(), "T2D"});
  ASSERT_EQ(fileset.samples.size(), 23u);
  // Keys are positions in the .fam. Position 4 is fam3 id1, and samples 2 and 3 are the two listed
  // with a missing phenotype; each position not named here must be left out.
  const std::map<std::size_t, std::int32_t> groups = {{0, kCaseGroup}, {1, kControlGroup}, {4, kCaseGroup}};
  for (std::size_t i = 0; i < fileset.samples.size(); ++i) {
    const auto found = groups.find(i);
    EXPECT_EQ(fileset.samples[i].group, found == groups.end() ? kLeftOutGroup : found->second) << i;
  }
  // Sample 0 is the first case and sample 4 the second, so the numbering skips the samples between
  // them that are not cases.
  EXPECT_EQ(fileset.samples[4].indexInGroup, 1);
  EXPECT_EQ(fileset.ncase, 2);
  EXPECT_EQ(fileset.nctrl, 1);
  // The .fam column is not consulted once a phenotype file is given, so its own missing values, 0
  // and -9, are not counted.
  EXPECT_EQ(fileset.excluded.missingInFam, 0);
  EXPECT_EQ(fileset.excluded.missingInPheno, 2);
  EXPECT_EQ(fileset.excluded.absentFromPheno, 18);
}

// Lines end in CRLF or LF, the last may lack one; lines cross the reader's 1 MiB blocks
// and one is longer than a block.
TEST(PlinkFileset, ReadsLinesOfAnyEndingAndLength) {
  ScratchDir scratch;
  // Three samples in four lines: the blank one is skipped, the fields may be separated by tabs,
  // and the last line has no line end. Sample a is the case, b and c are the controls.
  scratch.Write("data.fam", "a 1 0 0 1 2\r\nb 1 0 0 1 1\r\n\r\nc\t1\t0\t0\t1\t1");
  const std::int64_t snps = 100000;
  // 3 << 20 is 3 MiB, so this one ID spans several of the reader's blocks and has to be put
  // together from them.
  const std::string longId(3 << 20, 'r');
  std::string bim;
  for (std::int64_t j = 0; j < snps; ++j) {
    // The position equals the marker's index, so a line that is lost, doubled or cut at a block
    // border shows up in the first marker after it.
    bim += "1 " + (j == 54321 ? longId : "rs" + std::to_string(j)) + " 0 " + std::to_string(j) + " A G\n";
  }
  scratch.Write("data.bim", bim);
  // Three samples fit in one byte per SNP, so the .bed is 3 header bytes plus 100000 zero bytes,
  // the exact size the opener demands.
  scratch.Write("data.bed", std::string("\x6c\x1b\x01", 3) + std::string(static_cast<std::size_t>(snps), '\0'));
  const PlinkFileset fileset = OpenPlinkFileset((scratch / "data").string(), std::nullopt);
  ASSERT_EQ(fileset.samples.size(), 3u);
  EXPECT_EQ(fileset.samples[2].fid, "c");
  EXPECT_EQ(fileset.ncase, 1);
  EXPECT_EQ(fileset.nctrl, 2);
  ASSERT_EQ(fileset.markers.size(), static_cast<std::size_t>(snps));
  for (std::int64_t j = 0; j < snps; ++j) {
    const PlinkMarker& marker = fileset.markers[static_cast<std::size_t>(j)];
    ASSERT_EQ(marker.pos, j);
    ASSERT_EQ(marker.id, j == 54321 ? longId : "rs" + std::to_string(j));
    ASSERT_EQ(marker.a2, "G");
  }
}

// ---- Broken filesets ------------------------------------------------------------------

// A valid fileset of 5 samples (3 cases) and 2 SNPs, which each case breaks in one way.
const std::string kFam = "f1 i1 0 0 1 2\nf1 i2 0 0 2 1\nf2 i1 0 0 1 2\nf2 i2 0 0 2 1\nf3 i1 0 0 1 2\n";
// Two SNPs, so with the five samples above, which need 2 bytes per SNP, a matching .bed has 3 + 2
// x 2 = 7 bytes.
const std::string kBim = "1 rs1 0 100 A G\n1 rs2 0.5 200 C T\n";
// The length is given with each literal so that a zero byte would not end the string early, as the
// cases with such bytes need.
const std::string kBed = std::string("\x6c\x1b\x01", 3) + std::string("\x12\x34\x01\x02", 4);
const std::string kPheno = "FID IID T2D\nf1 i1 2\nf1 i2 1\n";

// The defaults are the valid contents, in the order the cases list them. An empty {} for pheno is
// nullopt, meaning that no phenotype file is given, whereas "" for a member writes an empty file.
struct BrokenCase {
  const char* name;
  std::optional<std::string> fam = kFam;  // nullopt: the file is not written
  std::optional<std::string> bim = kBim;
  std::optional<std::string> bed = kBed;
  std::optional<std::string> pheno = std::nullopt;  // a phenotype file, column T2D
  const char* file = "";     // the file the message names, within the scratch folder
  std::string message;       // the message after the file name
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as a dump of the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenFileset : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFileset, GivesOneLineNamingTheFile) {
  const BrokenCase& c = GetParam();
  ScratchDir scratch;
  if (c.fam) scratch.Write("data.fam", *c.fam);
  if (c.bim) scratch.Write("data.bim", *c.bim);
  if (c.bed) scratch.Write("data.bed", *c.bed);
  // Stays empty unless the case brings a phenotype file, and the opener then takes the phenotypes
  // from the .fam.
  std::optional<PhenotypeColumn> pheno;
  if (c.pheno) {
    scratch.Write("pheno.txt", *c.pheno);
    pheno = PhenotypeColumn{(scratch / "pheno.txt").string(), "T2D"};
  }
  // The whole message is compared, path included, so a change of wording in the opener needs the
  // same change in the cases below.
  const std::string message = ErrorOf([&] { OpenPlinkFileset((scratch / "data").string(), pheno); });
  EXPECT_EQ(message, (scratch / c.file).string() + c.message);
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

// Longer than the 80 characters of a value that a message quotes. A sample is quoted as its FID, a
// blank and its IID, so "f " takes two of the 80 and 78 x's are left before the dots.
const std::string kLongField(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenFileset,
    testing::Values(
        BrokenCase{"FamFiveFields", "f1 i1 0 0 1 2\nf1 i2 0 0 2\n", kBim, kBed, {}, "data.fam",
                   ":2: expected 6 fields (FID IID father mother sex phenotype), found 5"},
        BrokenCase{"FamSevenFields", "f1 i1 0 0 1 2 7\n", kBim, kBed, {}, "data.fam",
                   ":1: expected 6 fields (FID IID father mother sex phenotype), found 7"},
        BrokenCase{"FamSampleTwice", "f1 i1 0 0 1 2\nf1 i2 0 0 1 1\nf1\ti1 0 0 1 1\n", kBim, kBed, {},
                   "data.fam", ":3: sample 'f1 i1' (FID IID) already on line 1"},
        BrokenCase{"FamLongSampleIdIsCut", "f " + kLongField + " 0 0 1 2\nf " + kLongField + " 0 0 1 1\n",
                   kBim, kBed, {}, "data.fam",
                   ":2: sample 'f " + std::string(78, 'x') + "...' (FID IID) already on line 1"},
        BrokenCase{"BimFourFields", kFam, "1 rs1 0 100 A G\n1 rs2 200 C\n", kBed, {}, "data.bim",
                   ":2: expected 6 fields (CHR ID CM POS A1 A2), found 4"},
        BrokenCase{"BimFractionalPosition", kFam, "1 rs1 0 100.5 A G\n", kBed, {}, "data.bim",
                   ":1: position '100.5' is not a whole number"},
        BrokenCase{"BimPositionInExponentForm", kFam, "1 rs1 0 1e6 A G\n", kBed, {}, "data.bim",
                   ":1: position '1e6' is not a whole number"},
        BrokenCase{"BimLongPositionIsCut", kFam, "1 rs1 0 " + kLongField + " A G\n", kBed, {}, "data.bim",
                   ":1: position '" + std::string(80, 'x') + "...' is not a whole number"},
        BrokenCase{"BimEmpty", kFam, "\n", kBed, {}, "data.bim", ": no SNP"},
        BrokenCase{"BimPositionBeyond32Bits", kFam, "1 rs1 0 2147483647 A G\n1 rs2 0 2147483648 C T\n", kBed, {},
                   "data.bim", ":2: position '2147483648' is outside -2147483648 to 2147483647 (a signed 32-bit number)"},
        BrokenCase{"BimPositionNear2To63", kFam, "1 rs1 0 9223372036854775807 A G\n", kBed, {}, "data.bim",
                   ":1: position '9223372036854775807' is outside -2147483648 to 2147483647 (a signed 32-bit number)"},
        BrokenCase{"BimPositionBelow32Bits", kFam, "1 rs1 0 -2147483648 A G\n1 rs2 0 -2147483649 C T\n", kBed, {},
                   "data.bim", ":2: position '-2147483649' is outside -2147483648 to 2147483647 (a signed 32-bit number)"},
        BrokenCase{"BimControlBytesEscaped", kFam, "1 rs1 0 1\x1b[2J A G\n", kBed, {}, "data.bim",
                   ":1: position '1\\x1B[2J' is not a whole number"},
        BrokenCase{"FamControlBytesEscaped", "f\x07 i1 0 0 1 2\nf\x07 i1 0 0 1 1\n", kBim, kBed, {}, "data.fam",
                   ":2: sample 'f\\x07 i1' (FID IID) already on line 1"},
        BrokenCase{"BedOneByteShort", kFam, kBim, kBed.substr(0, 6), {}, "data.bed",
                   ": size is 6 bytes, expected 7 (3 + 2 SNPs x 2 bytes) for the .bim and .fam"},
        BrokenCase{"BedOneByteLong", kFam, kBim, kBed + std::string(1, '\0'), {}, "data.bed",
                   ": size is 8 bytes, expected 7 (3 + 2 SNPs x 2 bytes) for the .bim and .fam"},
        BrokenCase{"BedSampleMajor", kFam, kBim, std::string("\x6c\x1b\x00\x12\x34\x01\x02", 7), {},
                   "data.bed", ": sample-major .bed file (starts 6c 1b 00); only SNP-major files (6c 1b 01) can be read"},
        BrokenCase{"BedWithoutHeader", kFam, kBim, std::string("\x12\x34\x01\x02", 4), {}, "data.bed",
                   ": not a PLINK 1 SNP-major .bed file: it does not start with the bytes 6c 1b 01"},
        BrokenCase{"BedEmpty", kFam, kBim, "", {}, "data.bed",
                   ": not a PLINK 1 SNP-major .bed file: it does not start with the bytes 6c 1b 01"},
        BrokenCase{"NoFam", std::nullopt, kBim, kBed, {}, "data.fam", ": cannot open: No such file or directory"},
        BrokenCase{"NoBim", kFam, std::nullopt, kBed, {}, "data.bim", ": cannot open: No such file or directory"},
        BrokenCase{"NoBed", kFam, kBim, std::nullopt, {}, "data.bed", ": cannot open: No such file or directory"},
        BrokenCase{"NoCase", "a b 0 0 1 1\nc d 0 0 1 -9\n", kBim, std::string("\x6c\x1b\x01\x00\x00", 5), {},
                   "data.fam", ": no case (phenotype 2) left; 1 of 2 samples left out for a missing phenotype (coded 1 case, 0 control? "
                   "give --1)"},
        BrokenCase{"NoControl", "a b 0 0 1 2\nc d 0 0 1 0\n", kBim, std::string("\x6c\x1b\x01\x00\x00", 5), {},
                   "data.fam", ": no control (phenotype 1) left; 1 of 2 samples left out for a missing phenotype (coded 1 case, 0 "
                   "control? give --1)"},
        BrokenCase{"NoControlUnderPhenotypeFile", kFam, kBim, kBed, "FID IID T2D\nf1 i1 2\nf1 i2 0\n",
                   "pheno.txt", ": no control (phenotype 1) left; 4 of 5 samples left out for a missing phenotype (coded 1 case, 0 "
                   "control? give --1)"},
        BrokenCase{"PhenoNoColumn", kFam, kBim, kBed, "FID IID BMI t2d\nf1 i1 2 2\n", "pheno.txt",
                   ":1: no column 'T2D'"},
        BrokenCase{"PhenoColumnTwice", kFam, kBim, kBed, "FID IID T2D T2D\nf1 i1 2 2\n", "pheno.txt",
                   ":1: column 'T2D' named twice"},
        BrokenCase{"PhenoHeaderWithoutIds", kFam, kBim, kBed, "f1 i1 T2D\n", "pheno.txt",
                   ":1: header must start with FID IID"},
        BrokenCase{"PhenoEmpty", kFam, kBim, kBed, "\n\n", "pheno.txt",
                   ": empty file, expected a header line FID IID ..."},
        BrokenCase{"PhenoSampleTwice", kFam, kBim, kBed, kPheno + "f1 i1 1\n", "pheno.txt",
                   ":4: sample 'f1 i1' (FID IID) already on line 2"},
        BrokenCase{"PhenoShortLine", kFam, kBim, kBed, kPheno + "f2 i1\n", "pheno.txt",
                   ":4: expected 3 fields as in the header, found 2"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

// Tries a FIFO, a character device and a directory, each in the place of a different member. The
// others are valid whenever the opener could reach them, so the message can only be about that
// one.
TEST(PlinkFileset, RefusesMembersThatAreNotRegularFiles) {
  ScratchDir scratch;
  scratch.Write("data.fam", kFam);
  scratch.Write("data.bed", kBed);
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so an opener
  // that did not look at the file type first could hang instead of failing.
  ASSERT_EQ(::mkfifo((scratch / "data.bim").c_str(), 0600), 0);
  const std::string prefix = (scratch / "data").string();
  EXPECT_EQ(ErrorOf([&] { OpenPlinkFileset(prefix, std::nullopt); }), prefix + ".bim: not a regular file");

  // The FIFO has to go before a regular .bim is written under its name, since writing to it would
  // wait for a reader.
  std::filesystem::remove(scratch / "data.bim");
  scratch.Write("data.bim", kBim);
  // /dev/null reads as an empty file, so without a check of the type the message would be the one
  // for a missing header line.
  EXPECT_EQ(ErrorOf([&] { OpenPlinkFileset(prefix, PhenotypeColumn{"/dev/null", "T2D"}); }),
            "/dev/null: not a regular file");
  std::filesystem::remove(scratch / "data.bed");
  std::filesystem::create_directory(scratch / "data.bed");
  EXPECT_EQ(ErrorOf([&] { OpenPlinkFileset(prefix, std::nullopt); }), prefix + ".bed: not a regular file");
}

// A byte-order mark, as some editors write at the start of a UTF-8 file, is not part of
// the first field: the first chromosome, the first sample and the header read as without.
struct ByteOrderMarkCase {
  const char* name;
  const char* member;  // the file that starts with the mark
};

void PrintTo(const ByteOrderMarkCase& c, std::ostream* os) { *os << c.name; }

class ByteOrderMark : public testing::TestWithParam<ByteOrderMarkCase> {};

// The same fileset is opened with the mark on one member at a time. If the mark stayed in the
// text, the first FID would not match the phenotype file, the first chromosome would not be "1",
// or the header would not start with FID.
TEST_P(ByteOrderMark, IsSkippedAtTheStartOfATextMember) {
  const std::string member = GetParam().member;
  const std::string kMark = "\xEF\xBB\xBF";
  // Gives f1 i1 the opposite group from the .fam. Both sources have 3 cases, so ncase alone could
  // not tell which was used; the group of sample 0 does.
  const std::string pheno = "FID IID T2D\nf1 i1 1\nf1 i2 2\nf2 i1 1\nf2 i2 2\nf3 i1 2\n";
  ScratchDir scratch;
  scratch.Write("data.fam", (member == "data.fam" ? kMark : "") + kFam);
  scratch.Write("data.bim", (member == "data.bim" ? kMark : "") + kBim);
  scratch.Write("data.bed", kBed);
  scratch.Write("pheno.txt", (member == "pheno.txt" ? kMark : "") + pheno);
  const PlinkFileset fileset =
      OpenPlinkFileset((scratch / "data").string(), PhenotypeColumn{(scratch / "pheno.txt").string(), "T2D"});
  ASSERT_EQ(fileset.samples.size(), 5u);
  EXPECT_EQ(fileset.samples[0].fid, "f1");
  EXPECT_EQ(fileset.samples[0].group, kControlGroup);  // from the phenotype file, not the .fam
  EXPECT_EQ(fileset.ncase, 3);
  ASSERT_EQ(fileset.markers.size(), 2u);
  EXPECT_EQ(fileset.markers[0].chr, "1");
  EXPECT_EQ(fileset.markers[1].chr, "1");
}

INSTANTIATE_TEST_SUITE_P(Members, ByteOrderMark,
                         testing::Values(ByteOrderMarkCase{"Fam", "data.fam"}, ByteOrderMarkCase{"Bim", "data.bim"},
                                         ByteOrderMarkCase{"PhenotypeTable", "pheno.txt"}),
                         [](const testing::TestParamInfo<ByteOrderMarkCase>& info) { return info.param.name; });

// ---- Members that change while they are read -------------------------------------------

// Gives path new bytes of the same size and a modification time 10 s later, as a rewrite
// does within the clock's resolution or not.
void RewriteInPlace(const std::string& path, char fill) {
  // Taken before the write, so that the new time is certain to differ from the one a reader may
  // have noted.
  const auto modified = std::filesystem::last_write_time(path);
  std::string bytes = ReadFile(path);
  // Starts at 3 to keep the .bed header valid, so that the change itself is what gets reported and
  // not a bad header. In a .bim it overwrites the line ends as well.
  for (std::size_t i = 3; i < bytes.size(); ++i) bytes[i] = fill;
  { std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out).write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
  // Comes after the stream above has been destroyed: its last bytes are written on closing, and
  // that would set the modification time again.
  std::filesystem::last_write_time(path, modified + std::chrono::seconds(10));
}

// A case supplies the order of opening, changing and reading. The RunError thrown inside read
// passes through it to ErrorOf, so a step after the failing one does not run.
struct ChangeCase {
  const char* name;
  const char* member;  // the file that changes, which the message names
  // Opens what it reads, changes member through change(), reads on.
  std::function<void(const std::string& prefix, const std::function<void()>& change)> read;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class MemberChange : public testing::TestWithParam<ChangeCase> {};

// Every case expects the same line, whichever reader notices the change and at whatever step.
TEST_P(MemberChange, EndsTheReadWithTheTextReadersLine) {
  const ChangeCase& c = GetParam();
  ScratchDir scratch;
  scratch.Write("data.fam", kFam);
  // A .bim of several read blocks, so that its reader reads on after the change.
  std::string bim;
  // About 4.6 MB of text, more than four blocks of 1 MiB, so most of the file is still unread
  // after the first line.
  for (int j = 0; j < 200000; ++j) bim += "1 rs" + std::to_string(j) + " 0 " + std::to_string(j) + " A G\n";
  scratch.Write("data.bim", bim);
  scratch.Write("data.bed", std::string("\x6c\x1b\x01", 3) + std::string(2 * 200000, '\x55'));
  const std::string prefix = (scratch / "data").string();
  const std::string member = (scratch / c.member).string();
  // The fill '1' differs from the .bed's 0x55 bytes, so the contents change as well as the time.
  EXPECT_EQ(ErrorOf([&] { c.read(prefix, [&] { RewriteInPlace(member, '1'); }); }),
            member + ": the file changed while the run read it");
}

// The first case changes the file under an open reader, after one read that must succeed. The next
// two change it between OpenPlinkFileset and OpenBedReader and never call ReadSnps, so opening the
// reader has to notice by comparing with what the fileset recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberChange,
    testing::Values(
        ChangeCase{"BedRewrittenSameSizeWhileOpen", "data.bed",
                   [](const std::string& prefix, const std::function<void()>& change) {
                     const PlinkFileset fileset = OpenPlinkFileset(prefix, std::nullopt);
                     const BedReader reader = OpenBedReader(fileset);
                     // Five samples take 2 bytes per SNP, so the buffer holds exactly one SNP and
                     // each read asks for one.
                     std::vector<std::uint8_t> bytes(2);
                     reader.ReadSnps(0, 1, bytes.data());
                     change();
                     reader.ReadSnps(1, 2, bytes.data());
                   }},
        ChangeCase{"BedRewrittenBetweenCheckAndDecoding", "data.bed",
                   [](const std::string& prefix, const std::function<void()>& change) {
                     const PlinkFileset fileset = OpenPlinkFileset(prefix, std::nullopt);
                     change();
                     OpenBedReader(fileset);
                   }},
        ChangeCase{"BedReplacedBetweenCheckAndDecoding", "data.bed",
                   [](const std::string& prefix, const std::function<void()>& change) {
                     const PlinkFileset fileset = OpenPlinkFileset(prefix, std::nullopt);
                     // This case makes its own change, so the callback is marked as unused.
                     static_cast<void>(change);
                     const std::string bed = ReadFile(prefix + ".bed");
                     // The same bytes and size under the same name: only the file behind the name
                     // is another one, so comparing contents or sizes would not reveal it. The
                     // rename puts it in place in one step.
                     testing_support::WriteFile(prefix + ".bed.new", bed);
                     std::filesystem::rename(prefix + ".bed.new", prefix + ".bed");
                     OpenBedReader(fileset);
                   }},
        ChangeCase{"BimRewrittenWhileRead", "data.bim",
                   [](const std::string& prefix, const std::function<void()>& change) {
                     TextLines lines(prefix + ".bim");
                     std::string_view line;
                     // ASSERT_TRUE returns from the enclosing function on failure, which is
                     // allowed here because the lambda returns void.
                     ASSERT_TRUE(lines.Next(line));
                     change();
                     // Reads to the end without looking at the lines; the error must come from
                     // Next, on some later block or at the end of the file.
                     while (lines.Next(line)) {
                     }
                   }}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// ---- Reading the .bed -----------------------------------------------------------------

TEST(BedReader, ReadsTheBytesOfARangeOfSnps) {
  ScratchDir scratch;
  // The letters are a separate string because a to f are hexadecimal digits, and "\x01abc" in one
  // literal would be read as a single escape.
  scratch.Write("data.bed", std::string("\x6c\x1b\x01", 3) + "abcdefghijkl");  // 4 SNPs x 3 bytes
  const BedReader reader((scratch / "data.bed").string(), 4, 3);
  std::string bytes(6, '\0');
  // SNPs 1 and 2, the end being excluded: they start at byte 3 + 1 x 3 = 6 of the file and take 6
  // bytes.
  reader.ReadSnps(1, 3, reinterpret_cast<std::uint8_t*>(bytes.data()));
  EXPECT_EQ(bytes, "defghi");
  reader.ReadSnps(3, 4, reinterpret_cast<std::uint8_t*>(bytes.data()));
  // Only one SNP was read, so just the first 3 bytes are new and the rest still hold "ghi".
  EXPECT_EQ(bytes.substr(0, 3), "jkl");
  // A range past the last SNP is a mistake of the caller, not of the input, hence InternalError
  // and not RunError.
  EXPECT_THROW(reader.ReadSnps(3, 5, reinterpret_cast<std::uint8_t*>(bytes.data())), InternalError);
}

TEST(BedReader, FailsWhenTheFileChangesSizeWhileOpen) {
  ScratchDir scratch;
  const std::string path = (scratch / "data.bed").string();
  scratch.Write("data.bed", std::string("\x6c\x1b\x01", 3) + "abcdefghijkl");
  const BedReader reader(path, 4, 3);
  // Room for all 4 SNPs of 3 bytes. The string is not resized afterwards, so the pointer taken
  // from it stays valid.
  std::string bytes(12, '\0');
  auto* buffer = reinterpret_cast<std::uint8_t*>(bytes.data());

  // The text reader's line, whether the read reaches the cut or not.
  const std::string changed = path + ": the file changed while the run read it";
  std::filesystem::resize_file(path, 9);  // cut within SNP 2
  EXPECT_EQ(ErrorOf([&] { reader.ReadSnps(0, 4, buffer); }), changed);
  // SNP 0 is in bytes 3 to 5, which the shortened file still has, so reading them would succeed;
  // the error must come from looking at the file itself.
  EXPECT_EQ(ErrorOf([&] { reader.ReadSnps(0, 1, buffer); }), changed);
  std::filesystem::resize_file(path, 20);
  // Now longer than the 15 bytes it was opened with, so no read can fall short, and growth has to
  // be refused just as a cut is.
  EXPECT_EQ(ErrorOf([&] { reader.ReadSnps(0, 1, buffer); }), changed);
}

}  // namespace
}  // namespace pairscreen
