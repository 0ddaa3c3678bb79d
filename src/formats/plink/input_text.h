#pragma once
// Reading the text members of a PLINK fileset: how their names show in error lines,
// walking their lines, and splitting a line into white-space separated fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/line_reader.h"

namespace pairscreen {

// How a fileset names its members in error lines: by path, "PATH: cannot open: REASON"
// for one that cannot be opened (a missing member included), "PATH: not a regular file"
// for a FIFO, a device or a directory.
const InputFileNaming& PlinkFileNaming();

// The size in bytes of an open file; throws RunError naming path on failure.
std::int64_t FileSize(const FileDescriptor& file, const std::string& path);

// The lines of a text member, read as LineReader reads them, and their fields. A UTF-8
// byte-order mark at the start of the file is skipped; a member whose size,
// modification time or identity changed while it was read ends the run at its end.
class TextLines {
 public:
  explicit TextLines(const std::string& path) : lines_(path, PlinkFileNaming()) {}
  // Sets line to the next line and returns true, or returns false at the end of the file.
  // The view is valid until the next call. A '\r' before the line feed is left in the
  // line (callers treat it as white space).
  bool Next(std::string_view& line);
  // Sets fields to those of the next line that has any, skipping blank lines, and
  // returns true, or returns false at the end of the file. Valid until the next call.
  bool NextFields(std::vector<std::string_view>& fields);
  // Throws RunError "PATH:LINE: expected COUNT fields WHAT, found N" for the line last
  // returned unless it has count fields.
  void ExpectFieldCount(const std::vector<std::string_view>& fields, std::size_t count,
                        std::string_view what) const;
  // The 1-based number of the line last returned.
  long long lineNumber() const { return lines_.lineNumber(); }
  const std::string& path() const { return lines_.name(); }

 private:
  LineReader lines_;
};

// Splits line at spaces, tabs and carriage returns into fields (no empty fields).
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

// The key under which a sample is looked up: FID and IID joined by a tab, which a field
// cannot contain.
std::string SampleKey(std::string_view fid, std::string_view iid);

}  // namespace pairscreen
