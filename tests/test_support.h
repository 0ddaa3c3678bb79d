#pragma once
// Shared helpers of the test programs: scratch directories, running a built program in
// one, and reading back what it wrote.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Defined when the tests are built with AddressSanitizer, which reserves more address
// space than a test's limit may allow.
#if defined(__SANITIZE_ADDRESS__)
#define PAIRSCREEN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAIRSCREEN_TEST_ASAN 1
#endif
#endif

namespace testing_support {

// The three result files a complete run writes, in the order it writes them.
constexpr const char* kMarginalFile = "MarginalAssociation.txt";
constexpr const char* kRecordsFile = "AssociationRecords.txt";
constexpr const char* kSummaryFile = "cputime.txt";
constexpr std::array<const char*, 3> kResultFiles = {kMarginalFile, kRecordsFile, kSummaryFile};

// Files of a directory as (name, content), in the order they are written.
using Files = std::vector<std::pair<std::string, std::string>>;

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
  void Write(const Files& files) const;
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
// Test names and failure messages show a program by its name.
void PrintTo(const Program& program, std::ostream* out);

// Limits set on the child before it starts; 0 leaves a resource unlimited.
struct ResourceLimits {
  std::uint64_t addressSpaceBytes = 0;
  std::uint64_t cpuSeconds = 0;
  // Largest file the child may write; its console then goes to pipes (a limit on file
  // sizes applies to every regular file) and SIGXFSZ is ignored, so that a write beyond
  // the limit fails with EFBIG.
  std::uint64_t fileSizeBytes = 0;
  // Processes and threads of the child's user (RLIMIT_NPROC; binds only an unprivileged
  // user, see unprivileged).
  std::uint64_t processes = 0;
  // Seconds of elapsed time after which the child is ended by SIGALRM.
  unsigned wallSeconds = 0;
  // Run as user nobody when the tests run as root, so that file permissions and the
  // process limit apply.
  bool unprivileged = false;
};

// True when a child can run unprivileged: the tests do not run as root, or root can
// become nobody.
bool CanRunUnprivileged();
// Empty when user nobody can run the program at path (or the tests do not run as root);
// otherwise why not, such as a folder on its path closed to other users (a clone inside
// a mode-0700 home), for the skip of a test that runs it as nobody.
std::string WhyNobodyCannotRun(const std::string& path);

// Runs program with arguments in directory dir and waits for it. A child that cannot
// take its limits exits with status 126, one that cannot start with 127.
RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& arguments = {}, const ResourceLimits& limits = {});
RunResult RunProgram(const Program& program, const std::filesystem::path& dir);
// The program's own arguments, then `extra`.
RunResult RunProgram(const Program& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& extra, const ResourceLimits& limits);

#ifdef MAKE_DATASET_BIN
// Runs make-dataset writing into outDir (given as --out) with the other options.
RunResult RunMakeDataset(const std::filesystem::path& outDir, std::vector<std::string> options);
#endif

// Copies the example data set of the repository into dir.
void CopyExampleDataSet(const std::filesystem::path& dir);

// Every entry of dir by name: a regular file's content, "<directory>" or "<other>".
std::map<std::string, std::string> DirectorySnapshot(const std::filesystem::path& dir);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
std::vector<std::string> SplitLines(const std::string& text);
// The fields of `text` between the separators; n separators give n + 1 fields.
std::vector<std::string> SplitAt(const std::string& text, char separator);
// The text split at white space, as operator>> splits it.
std::vector<std::string> Tokens(const std::string& text);
// The pairs (IDX_A, IDX_B) of a pair table, in its order, found by the header's names.
std::vector<std::pair<int, int>> PairsOfTable(const std::string& table);

// A table with the header line, then one line made by line(fields) for each line of rows
// (a .fam's samples, say).
std::string TableOfRows(const std::string& header, const std::string& rows,
                        const std::function<std::string(const std::vector<std::string>&)>& line);

// cputime.txt: "n= N, p = P, cputime = S seconds." exactly, without a line feed.
struct Summary {
  int n, p, seconds;
};
std::optional<Summary> ParseSummary(const std::string& text);
// cputime.txt with the seconds after "cputime = " written "S".
std::string MaskSummarySeconds(const std::string& summary);

// Replaces the seconds of the console's timing lines with "S", so logs compare exactly.
std::string MaskSeconds(const std::string& consoleLog);

}  // namespace testing_support
