#pragma once
// Shared helpers of the test programs: scratch directories, running a built program in
// one, and reading back what it wrote.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exitStatus = -1;  // the process's exit status, or -1 when it did not exit normally
  std::string out;      // standard output
  std::string err;      // error stream
};

// A program that end-to-end cases run against: the reference pairscreen, and
// pairscreen-mt at several thread counts, which must give the same console lines and
// files. completeStatus is the exit status of a complete run (failures exit with 1).
struct Program {
  std::string name;
  std::string path;
  std::vector<std::string> arguments;
  int completeStatus;
};
std::vector<Program> ProgramsUnderTest();

// Runs program with arguments in directory dir and waits for it.
RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& arguments = {});
RunResult RunProgram(const Program& program, const std::filesystem::path& dir);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
std::vector<std::string> SplitLines(const std::string& text);

// cputime.txt: "n= N, p = P, cputime = S seconds." exactly, without a line feed.
struct Summary {
  int n, p, seconds;
};
std::optional<Summary> ParseSummary(const std::string& text);

// Replaces the seconds of the console's timing lines with "S", so logs compare exactly.
std::string MaskSeconds(const std::string& consoleLog);

}  // namespace testing_support
