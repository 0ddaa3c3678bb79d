/*
 * Turns a ShardContents into one self-checking byte string and back, so that shards screened by
 * separate processes can be merged later. Each Encode function has a Decode twin that must read
 * the same fields, in the same order and at the same widths, since the bytes carry no field names.
 * Writing builds the whole file in memory, then appends its length and checksum. Reading checks
 * the magic, the length and the checksum in that order before it decodes anything, and reports
 * what it refuses as a RunError that starts with the path.
 */
#include "run/shard_file.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/replaced_file.h"
#include "core/run_error.h"
#include "formats/line_reader.h"

namespace pairscreen {
namespace {

// The last byte is the layout's version: 2 added the QQ sample's size, the run log's
// leading lines and the follow-up's inputs; 3 keeps the reading lines as text; 4 adds the
// follow-up's VCF input; 5 the phenotype coding of the follow-up; 6 the input's filters
// (the SNPs' input rows, each filter's count, the filters the follow-up reads again by);
// 7 the tiles' sampled interaction p-values; 8 the scan of pairs; 9 the strata, their
// degrees of freedom and gate values, the strata the follow-up reads again by, and the
// rule's p-value default of a stratified screen.
constexpr char kMagic[8] = {'P', 'S', 'S', 'H', 'A', 'R', 'D', '9'};
// Summed from the two sizes, 8 + 4 = 12 bytes, because the values are appended one after the
// other; a struct of both could be padded to 16.
constexpr std::size_t kTrailer = sizeof(std::uint64_t) + sizeof(std::uint32_t);

void PutStrings(ByteWriter& out, const std::vector<std::string>& texts) {
  out.Put<std::uint64_t>(texts.size());
  for (const std::string& text : texts) out.PutString(text);
}

// The count is held against the bytes left before the loop, so a damaged count is refused at once
// instead of growing the vector. The other counted lists here are guarded the same way.
std::vector<std::string> GetStrings(ByteReader& in) {
  const std::uint64_t count = in.Get<std::uint64_t>();
  if (count > in.Left()) throw ByteFormatError("a count runs past the end");
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; i < count; ++i) texts.push_back(in.GetString());
  return texts;
}

// The samples are not written: a follow-up takes them from the input it reads again. Plain Put
// calls take their width from the field's type, so changing a type in Dataset changes the layout
// and needs the matching Get changed too.
void EncodeDataset(ByteWriter& out, const Dataset& dataset) {
  out.Put(dataset.n);
  out.Put(dataset.ncase);
  out.Put(dataset.nctrl);
  out.Put(dataset.p);
  out.Put<std::uint8_t>(dataset.missingCalls ? 1 : 0);
  out.Put<std::uint64_t>(dataset.files.size());
  for (const InputFile& file : dataset.files) {
    out.PutString(file.name);
    out.Put(file.bytes);
  }
  for (std::int32_t s = 0; s < dataset.p; ++s) {
    const SnpLabel label = dataset.snps.Label(s);
    for (const std::string* text : {&label.chr, &label.id, &label.pos, &label.a1, &label.a2}) out.PutString(*text);
  }
  // The flag byte tells the decoder whether p row numbers follow. Without a filter none are
  // written, and the catalog is rebuilt with an empty row vector.
  out.Put<std::uint8_t>(dataset.snps.filtered() ? 1 : 0);
  if (dataset.snps.filtered()) {
    for (std::int32_t s = 0; s < dataset.p; ++s) out.Put(dataset.snps.InputRow(s));
  }
  out.Put<std::uint64_t>(dataset.filters.size());
  for (const FilterCount& filter : dataset.filters) {
    out.PutString(filter.step);
    out.Put<std::uint8_t>(filter.samples ? 1 : 0);
    out.Put(filter.removed);
    out.Put(filter.left);
  }
  PutStrings(out, dataset.strataNames);
  out.PutVector(dataset.sampleStrata);
  out.PutString(dataset.strataColumn);
}

Dataset DecodeDataset(ByteReader& in) {
  Dataset dataset;
  dataset.n = in.Get<std::int32_t>();
  dataset.ncase = in.Get<std::int32_t>();
  dataset.nctrl = in.Get<std::int32_t>();
  dataset.p = in.Get<std::int32_t>();
  dataset.missingCalls = in.Get<std::uint8_t>() != 0;
  const std::uint64_t files = in.Get<std::uint64_t>();
  // p sizes the label vector in one allocation below, so it is bounded here first. A negative p is
  // caught by its own test, before the cast to unsigned.
  if (files > in.Left() || dataset.p < 0 || static_cast<std::uint64_t>(dataset.p) > in.Left()) {
    throw ByteFormatError("a count runs past the end");
  }
  for (std::uint64_t f = 0; f < files; ++f) {
    InputFile file;
    file.name = in.GetString();
    file.bytes = in.Get<std::int64_t>();
    dataset.files.push_back(std::move(file));
  }
  std::vector<SnpLabel> labels(static_cast<std::size_t>(dataset.p));
  for (SnpLabel& label : labels) {
    for (std::string* text : {&label.chr, &label.id, &label.pos, &label.a1, &label.a2}) *text = in.GetString();
  }
  std::vector<std::int32_t> rows;
  if (in.Get<std::uint8_t>() != 0) {
    rows.resize(labels.size());
    for (std::int32_t& row : rows) row = in.Get<std::int32_t>();
  }
  dataset.snps = SnpCatalog::Named(std::move(labels), std::move(rows));
  const std::uint64_t filters = in.Get<std::uint64_t>();
  if (filters > in.Left()) throw ByteFormatError("a count runs past the end");
  for (std::uint64_t f = 0; f < filters; ++f) {
    FilterCount filter;
    filter.step = in.GetString();
    filter.samples = in.Get<std::uint8_t>() != 0;
    filter.removed = in.Get<std::int64_t>();
    filter.left = in.Get<std::int64_t>();
    dataset.filters.push_back(std::move(filter));
  }
  dataset.strataNames = GetStrings(in);
  dataset.sampleStrata = in.GetVector<std::int32_t>();
  dataset.strataColumn = in.GetString();
  return dataset;
}

void EncodeRun(ByteWriter& out, const ShardRunSettings& run) {
  out.PutString(run.commandLine);
  out.PutString(run.kernel);
  out.Put(run.threads);
  out.Put(run.phaseSeconds);
  // The rule goes out as one value, not field by field, so a change to RecordRule changes the
  // file's layout with no edit here.
  out.Put(run.rule);
  out.Put<std::uint8_t>(run.writeSpecifiedFiles ? 1 : 0);
  out.Put<std::uint8_t>(run.writeTables ? 1 : 0);
  out.Put(run.topPairs);
  out.Put(run.samplePairs);
  PutStrings(out, run.leadingLogLines);
  for (const std::string* text : {&run.followUp.bfile, &run.followUp.vcfInput, &run.followUp.pheno, &run.followUp.phenoName,
                                  &run.followUp.covariateFile, &run.followUp.strata, &run.followUp.strataName}) {
    out.PutString(*text);
  }
  PutStrings(out, run.followUp.covariateNames);
  // This stands between two groups of follow-up fields. The order of the calls is the layout, not
  // the order of the struct, so moving this line means moving its twin in DecodeRun.
  out.Put(run.topInteraction);
  out.Put<std::uint8_t>(run.followUp.caseOneControlZero ? 1 : 0);
  out.PutString(run.followUp.filters);
  out.PutVector(run.scan.order);
  out.Put(run.scan.rows);
  out.Put(run.scan.firstColumn);
  out.Put(run.scan.gapBp);
  out.PutString(run.scan.description);
}

ShardRunSettings DecodeRun(ByteReader& in) {
  ShardRunSettings run;
  run.commandLine = in.GetString();
  run.kernel = in.GetString();
  run.threads = in.Get<std::int32_t>();
  run.phaseSeconds = in.Get<std::array<double, 5>>();
  run.rule = in.Get<RecordRule>();
  run.writeSpecifiedFiles = in.Get<std::uint8_t>() != 0;
  run.writeTables = in.Get<std::uint8_t>() != 0;
  run.topPairs = in.Get<std::uint64_t>();
  run.samplePairs = in.Get<double>();
  run.leadingLogLines = GetStrings(in);
  for (std::string* text : {&run.followUp.bfile, &run.followUp.vcfInput, &run.followUp.pheno, &run.followUp.phenoName,
                            &run.followUp.covariateFile, &run.followUp.strata, &run.followUp.strataName}) {
    *text = in.GetString();
  }
  run.followUp.covariateNames = GetStrings(in);
  run.topInteraction = in.Get<std::uint64_t>();
  run.followUp.caseOneControlZero = in.Get<std::uint8_t>() != 0;
  run.followUp.filters = in.GetString();
  run.scan.order = in.GetVector<std::int32_t>();
  run.scan.rows = in.Get<std::int32_t>();
  run.scan.firstColumn = in.Get<std::int32_t>();
  run.scan.gapBp = in.Get<std::int64_t>();
  run.scan.description = in.GetString();
  return run;
}

void EncodeConsoleLines(ByteWriter& out, const std::vector<ConsoleLine>& lines) {
  out.Put<std::uint64_t>(lines.size());
  for (const ConsoleLine& line : lines) {
    out.Put(static_cast<std::uint8_t>(line.stream));
    out.PutString(line.text);
  }
}

std::vector<ConsoleLine> DecodeConsoleLines(ByteReader& in) {
  const std::uint64_t count = in.Get<std::uint64_t>();
  if (count > in.Left()) throw ByteFormatError("a count runs past the end");
  std::vector<ConsoleLine> lines;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t stream = in.Get<std::uint8_t>();
    // Checked before the cast, so no ConsoleLine carries a stream value above kNotice. A stream
    // numbered higher would need this bound raised.
    if (stream > static_cast<std::uint8_t>(ConsoleStream::kNotice)) throw ByteFormatError("an unknown console stream");
    lines.push_back({static_cast<ConsoleStream>(stream), in.GetString()});
  }
  return lines;
}

}  // namespace

// The shard number counts from 1: prefix "out", shard 2 of 3 gives "out.shard-2-of-3". The merge
// finds the files by matching this pattern, so the two must change together.
std::string ShardFileName(const std::string& prefix, int shard, int shards) {
  return prefix + ".shard-" + std::to_string(shard) + "-of-" + std::to_string(shards);
}

void WriteShardFile(const std::string& path, const ShardContents& c) {
  ByteWriter out;
  // assign replaces whatever the buffer holds, so this comes before every Put. The size is passed
  // because kMagic has no terminating zero.
  out.bytes().assign(kMagic, sizeof kMagic);
  out.Put(c.shard);
  out.Put(c.shards);
  out.PutString(c.fingerprint);
  EncodeRun(out, c.run);
  EncodeDataset(out, c.dataset);
  EncodeConsoleLines(out, c.log);
  out.PutVector(c.snps.genotypeCounts);
  out.PutVector(c.snps.marginal);
  out.PutVector(c.snps.marginalDf);
  out.PutVector(c.snps.gateStatistic);
  out.Put(c.screeningSeconds);
  out.Put<std::uint64_t>(c.tiles.size());
  for (const ScreenedTile& tile : c.tiles) EncodeTile(out, tile);
  out.PutVector(c.top);
  // Length and checksum are both taken before either is appended, so they cover the magic and the
  // contents but not the trailer. With 1000 such bytes, the length sits at offset 1000, the
  // checksum at 1008, and the file has 1012 bytes.
  const std::uint64_t length = out.bytes().size();
  const std::uint32_t crc = Checksum(out.bytes().data(), out.bytes().size());
  out.Put(length);
  out.Put(crc);

  ReplacedFile file(path);
  file.out().PrintRaw(out.bytes().data(), out.bytes().size());
  file.Commit();
}

ShardContents ReadShardFile(const std::string& path) {
  RefuseIfNotRegular(path, "a shard file");
  const auto refused = [&path](const std::string& what) { return RunError(path + ": " + what); };
  std::ifstream file(path, std::ios::binary);
  if (!file) throw refused("missing (cannot be opened)");
  std::ostringstream buffer;
  buffer << file.rdbuf();
  const std::string bytes = buffer.str();
  // Compares all but the version byte, and must precede the full comparison, which would also fail
  // on another version but call it no shard file at all.
  if (bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic - 1) == 0 &&
      bytes[sizeof kMagic - 1] != kMagic[sizeof kMagic - 1]) {
    throw refused("a shard file of another version of pairscreen-mt: screen the shard again");
  }
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw refused(bytes.empty() ? "empty (truncated)" : "not a shard file of pairscreen");
  }
  // From here on the size is at least 8 + 12 = 20, so the unsigned subtractions below cannot wrap.
  if (bytes.size() < sizeof kMagic + kTrailer) throw refused("truncated");
  std::uint64_t length;
  std::uint32_t crc;
  std::memcpy(&length, bytes.data() + bytes.size() - kTrailer, sizeof length);
  std::memcpy(&crc, bytes.data() + bytes.size() - sizeof crc, sizeof crc);
  // Tested before the checksum, which then reads exactly the bytes ahead of the trailer and never
  // past the buffer.
  if (length != bytes.size() - kTrailer) throw refused("truncated (or has bytes after its end)");
  if (Checksum(bytes.data(), length) != crc) throw refused("damaged (its checksum does not match)");
  ShardContents c;
  try {
    ByteReader in(bytes.data() + sizeof kMagic, length - sizeof kMagic);
    c.shard = in.Get<std::int32_t>();
    c.shards = in.Get<std::int32_t>();
    c.fingerprint = in.GetString();
    c.run = DecodeRun(in);
    c.dataset = DecodeDataset(in);
    c.log = DecodeConsoleLines(in);
    c.snps.genotypeCounts = in.GetVector<std::int32_t>();
    c.snps.marginal = in.GetVector<double>();
    c.snps.marginalDf = in.GetVector<std::int32_t>();
    c.snps.gateStatistic = in.GetVector<double>();
    c.screeningSeconds = in.Get<std::int32_t>();
    const std::uint64_t tiles = in.Get<std::uint64_t>();
    if (tiles > in.Left()) throw ByteFormatError("a count runs past the end");
    for (std::uint64_t t = 0; t < tiles; ++t) c.tiles.push_back(DecodeTile(in));
    c.top = in.GetVector<TopPairs::Entry>();
    // Leftover bytes mean that the decoders took less than was written, as when a field is added
    // to an encoder alone.
    if (in.Left() != 0) throw ByteFormatError("bytes after the end");
  } catch (const ByteFormatError& error) {
    throw refused(std::string("damaged (") + error.what() + ")");
  }
  return c;
}

}  // namespace pairscreen
