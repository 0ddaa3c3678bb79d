/*
 * Turns a PLINK text file into lines and fields for its parsers. TextLines pulls lines from a
 * LineReader, and NextFields passes each one to SplitFields until a line yields a field. The
 * fields are views into the current line, so a caller must copy what it wants to keep before
 * asking for the next one.
 */
#include "formats/plink/input_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/run_error.h"

namespace pairscreen {

namespace {

bool IsFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

const InputFileNaming& PlinkFileNaming() {
  static const InputFileNaming naming{
      [](const std::string& path) { return path; },
      [](const std::string& path, int error) { return path + ": cannot open: " + std::strerror(error); }, false};
  return naming;
}

std::int64_t FileSize(const FileDescriptor& file, const std::string& path) {
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    ThrowFileError(path, std::string("cannot examine: ") + std::strerror(errno));
  }
  return static_cast<std::int64_t>(status.st_size);
}

bool TextLines::Next(std::string_view& line) {
  if (!lines_.Next(line)) {
    // Checked once the last line has been read, so a caller that stops earlier does not get this
    // test.
    lines_.file().CheckUnchanged();
    return false;
  }
  // Some editors start a UTF-8 file with a byte-order mark; it is not part of a field.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the three bytes would become part of the first field, and a header's first
  // column name would not match.
  if (lines_.lineNumber() == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  return true;
}

bool TextLines::NextFields(std::vector<std::string_view>& fields) {
  std::string_view line;
  do {
    if (!Next(line)) return false;
    SplitFields(line, fields);
  } while (fields.empty());
  return true;
}

void TextLines::ExpectFieldCount(const std::vector<std::string_view>& fields, std::size_t count,
                                 std::string_view what) const {
  if (fields.size() == count) return;
  ThrowInputError(path(), lineNumber(),
                  "expected " + std::to_string(count) + " fields " + std::string(what) + ", found " +
                      std::to_string(fields.size()));
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsFieldSeparator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsFieldSeparator(line[i])) ++i;
    // Trailing white space ends the scan with start at the line's end and adds no field: "a \tb\r"
    // gives "a" and "b".
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

// Without the separator, FID "F1" with IID "23" and FID "F12" with IID "3" would share the key
// "F123".
std::string SampleKey(std::string_view fid, std::string_view iid) {
  std::string key;
  key.reserve(fid.size() + 1 + iid.size());
  key.append(fid).append(1, '\t').append(iid);
  return key;
}

}  // namespace pairscreen
