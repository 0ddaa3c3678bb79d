#pragma once
// A text output file whose every failure (create, write, close) becomes a RunError that
// names the file, so that a full disk never passes for a complete run.

#include <cstdio>
#include <string>

namespace pairscreen {

class OutputFile {
 public:
  // Creates the file (or empties an existing one) in the working directory. Messages name
  // the file as `shownName` when one is given (a temporary stands for its final name).
  explicit OutputFile(std::string name, std::string shownName = {});
  // Takes an open stream; messages name the file `shownName`.
  OutputFile(std::FILE* stream, std::string shownName);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // printf-style write; the format must be a literal of the caller.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes a double as a %f field. A value that is not a number is spelled "nan"
  // whatever its sign bit, so that the files do not depend on how it was produced.
  void PrintFixed(double value);
  void PrintRaw(const char* text, std::size_t length);
  // Flushes and closes; reports a failed write or close. Must be called once. With
  // toDisk it first waits until the data are on the disk, so that a file renamed into
  // place afterwards survives a crash of the whole machine.
  void Close(bool toDisk = false);

 private:
  [[noreturn]] void ThrowWriteError(int error);
  std::string name_;
  std::FILE* stream_ = nullptr;
};

// Formats value like printf's %f, with "nan" for every value that is not a number.
// Writes into buffer (at least 330 bytes) and returns the length.
int FormatFixed(double value, char* buffer, std::size_t size);

}  // namespace pairscreen
