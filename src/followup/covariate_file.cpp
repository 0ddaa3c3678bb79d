// Reading and matching the covariate file. Every fault is reported with the file and the
// line where it was found, so that the user can go straight to it.

#include "followup/covariate_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "core/id_table_header.h"
#include "followup/followup_error.h"

namespace pairscreen {
namespace {

[[noreturn]] void ThrowAt(const std::string& file, std::int64_t line, const std::string& what) {
  throw FollowupError(file + ":" + std::to_string(line) + ": " + what);
}

// Splits at runs of any white space, so tabs, repeated spaces and the carriage return of a CRLF
// line never end up in a field. No field is ever empty: a value left out shows as a wrong field
// count.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream words(line);
  std::string field;
  while (words >> field) fields.push_back(field);
  return fields;
}

// A finite number written in full (an optional sign, digits, point, exponent), or NaN
// for NA; anything else is a fault. The C locale is used whatever the user's locale.
bool ParseValue(const std::string& token, double& value) {
  if (token == "NA") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  const char* begin = token.data();
  const char* end = begin + token.size();
  // std::from_chars accepts no leading plus, so it is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  if (begin == end || *begin == '+') return false;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // The whole token must be used up, so 12abc fails; 1e999 is out of range, and inf or nan, which
  // from_chars does accept, fail as not finite.
  return error == std::errc() && stop == end && std::isfinite(value);
}

// Positions of the selected columns among the header's covariate fields.
std::vector<std::size_t> SelectColumns(const std::vector<std::string>& header, std::size_t idColumns,
                                       const std::vector<std::string>& columns,
                                       const std::string& file) {
  // Positions count from the start of the row, id columns included, so they index a data row's
  // fields directly: in FID IID AGE SEX, AGE is 2 and SEX is 3.
  std::map<std::string, std::size_t> position;
  for (std::size_t f = idColumns; f < header.size(); ++f) {
    if (!position.emplace(header[f], f).second) {
      ThrowAt(file, 1, "column " + header[f] + " appears twice in the header");
    }
  }
  std::vector<std::size_t> picked;
  if (columns == kNoCovariateColumns) return picked;
  // An empty choice means every covariate column in file order; choosing none takes
  // kNoCovariateColumns, tested above.
  if (columns.empty()) {
    for (std::size_t f = idColumns; f < header.size(); ++f) picked.push_back(f);
    return picked;
  }
  std::map<std::string, int> chosen;
  for (const std::string& name : columns) {
    const auto found = position.find(name);
    if (found == position.end()) ThrowAt(file, 1, "no column named " + name + " in the header");
    // A column chosen twice would only be refused later as collinear with itself.
    if (++chosen[name] == 2) throw FollowupError("covariate " + name + " is chosen twice");
    // Follows the order of the choice, not of the file, and so do the table's names and values.
    picked.push_back(found->second);
  }
  return picked;
}

std::vector<std::string> ReadHeader(std::istream& in, const std::string& file) {
  std::string line;
  // Fails only when there is nothing to read; a blank first line gets through and is refused below
  // for lacking the id columns.
  if (!std::getline(in, line)) ThrowAt(file, 1, "the file is empty; expected a header FID IID NAME ...");
  std::vector<std::string> header = SplitFields(line);
  if (LeadingIdColumns(header).count == 0) {
    ThrowAt(file, 1, "the header must start with FID IID");
  }
  return header;
}

// Judges by what fstat reports, without comparing bytes.
bool SameContent(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The bytes of the table, without a UTF-8 byte-order mark at its start. A FIFO or a
// device, which could be read without end, is refused before it is read, and so is a
// file whose size, modification time or identity change while it is read.
std::string ReadWholeTable(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, so that the type check
  // below is reached.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FollowupError("can't open covariate file " + path);
  struct stat before;
  struct stat after;
  std::string bytes;
  // Faults are noted here and thrown only after the close, so that none of them leaves the
  // descriptor open.
  const char* fault = nullptr;
  if (::fstat(fd, &before) != 0) {
    fault = "cannot be examined";
  } else if (S_ISDIR(before.st_mode)) {
    fault = "is a directory, not a covariate table";
  } else if (!S_ISREG(before.st_mode)) {
    fault = "not a regular file";
  } else {
    char buffer[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
      // A signal that interrupts the read is no fault: the read is tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        fault = "read error";
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Examined after the last read, so that a change during any read is seen; skipped after an
    // earlier fault, which would otherwise be overwritten.
    if (fault == nullptr && (::fstat(fd, &after) != 0 || !SameContent(before, after))) {
      fault = "the file changed while the run read it";
    }
  }
  ::close(fd);
  if (fault != nullptr) throw FollowupError(path + ": " + fault);
  // Left in place, the mark would become part of the first header name, which would then not match
  // FID. On a file of under three bytes compare simply finds a difference.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

}  // namespace

// Checks the header and the choice of columns before any row, then stops at the first faulty line.
// Only chosen columns are parsed, so text in another column does no harm.
CovariateTable ParseCovariates(std::istream& in, const std::string& file,
                               const std::vector<std::string>& columns) {
  const std::vector<std::string> header = ReadHeader(in, file);
  const IdColumns ids = LeadingIdColumns(header);
  const std::vector<std::size_t> picked = SelectColumns(header, ids.count, columns, file);

  CovariateTable table;
  table.file = file;
  table.byIidOnly = ids.byIidOnly();
  for (std::size_t f : picked) table.names.push_back(header[f]);

  std::vector<double> values;  // row by row
  std::map<std::pair<std::string, std::string>, std::int64_t> seenOnLine;
  std::string line;
  for (std::int64_t number = 2; std::getline(in, line); ++number) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.empty()) continue;  // blank lines, such as a trailing one, carry nothing
    if (fields.size() != header.size()) {
      ThrowAt(file, number, std::to_string(fields.size()) + " fields, but the header has " +
                                std::to_string(header.size()));
    }
    // With IID alone the family id stays empty. MatchCovariates builds its key in the same way, so
    // the two must change together.
    const SampleId id = table.byIidOnly ? SampleId{"", fields[0]} : SampleId{fields[0], fields[1]};
    const auto [seen, fresh] = seenOnLine.emplace(std::make_pair(id.fid, id.iid), number);
    if (!fresh) {
      ThrowAt(file, number, "sample " + (table.byIidOnly ? id.iid : id.fid + " " + id.iid) +
                                " is listed twice (also on line " + std::to_string(seen->second) + ")");
    }
    for (std::size_t c = 0; c < picked.size(); ++c) {
      double value = 0.0;
      if (!ParseValue(fields[picked[c]], value)) {
        ThrowAt(file, number, "value " + fields[picked[c]] + " of column " + table.names[c] +
                                  " is neither a number nor NA");
      }
      values.push_back(value);
    }
    table.samples.push_back(id);
  }
  const Eigen::Index rows = static_cast<Eigen::Index>(table.samples.size());
  const Eigen::Index cols = static_cast<Eigen::Index>(picked.size());
  // The values were pushed row by row, so the map must be declared row-major: with three columns,
  // values[3] is the first value of the second sample.
  table.values = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      values.data(), rows, cols);
  return table;
}

// The whole file is read before any of it is parsed, so a file that changes meanwhile is reported
// as such and not as a faulty line.
CovariateTable ReadCovariateFile(const std::string& path, const std::vector<std::string>& columns) {
  std::istringstream in(ReadWholeTable(path));
  return ParseCovariates(in, path, columns);
}

// Gives one row per sample of the run, in the run's order, whatever the order of the file; samples
// found only in the file are ignored.
CovariateMatch MatchCovariates(const CovariateTable& table, const std::vector<SampleId>& samples,
                               const std::vector<std::uint8_t>& phenotype) {
  // Phenotypes carry no ids and are paired with samples by position, so the lengths must agree.
  if (phenotype.size() != samples.size()) {
    throw FollowupError("covariate match: " + std::to_string(samples.size()) + " sample ids but " +
                        std::to_string(phenotype.size()) + " phenotypes");
  }
  std::map<std::pair<std::string, std::string>, Eigen::Index> row;
  for (std::size_t r = 0; r < table.samples.size(); ++r) {
    row.emplace(std::make_pair(table.samples[r].fid, table.samples[r].iid), static_cast<Eigen::Index>(r));
  }
  CovariateMatch match;
  const Eigen::Index q = table.values.cols();
  match.data.covariateNames = table.names;
  match.data.phenotype = phenotype;
  match.data.leftOut.assign(samples.size(), 0);
  // Every row starts as NaN, and a sample absent from the file keeps it, so its covariates cannot
  // pass for real values.
  match.data.covariates.setConstant(static_cast<Eigen::Index>(samples.size()), q,
                                    std::numeric_limits<double>::quiet_NaN());
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const auto found = row.find(std::make_pair(table.byIidOnly ? std::string() : samples[s].fid, samples[s].iid));
    if (found == row.end()) {
      match.data.leftOut[s] = 1;
      ++match.absentFromFile;
      continue;
    }
    const auto values = table.values.row(found->second);
    // A sample with NA in a chosen column is counted but not marked in leftOut; its NaN travels on
    // in the covariates. Absent samples never get here, so the two counts do not overlap.
    if (values.hasNaN()) ++match.missingValue;
    match.data.covariates.row(static_cast<Eigen::Index>(s)) = values;
  }
  return match;
}

}  // namespace pairscreen
