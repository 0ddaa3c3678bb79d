/*
 * Gives tests their scratch directories, runs programs as child processes with captured output,
 * and turns result files and logs into values that compare exactly. A run goes through RunProgram,
 * which forks, redirects the console and lets StartInChild apply the limits and exec, while the
 * parent waits and collects a RunResult. Output travels through temporary files, or through pipes
 * when a file size limit is set. Setup that fails in the child shows as exit status 126 or 127; a
 * failed fork or pipe throws in the parent. The table helpers build on SplitLines, SplitAt and
 * Tokens.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("pairscreen-test-" + std::to_string(device()) + std::to_string(attempt));
    // create_directory returns false when the name is already taken, so the loop tries another;
    // other failures, such as a missing parent, throw from here at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
  // The error_code overloads report failures here instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  // A test may have made the directory read-only; give it back before removing it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  WriteFile(path_ / name, content);
}
void ScratchDir::Write(const Files& files) const {
  for (const auto& [name, content] : files) Write(name, content);
}
std::string ScratchDir::Read(const std::string& name) const { return ReadFile(path_ / name); }
bool ScratchDir::Exists(const std::string& name) const {
  // symlink_status does not follow links, so a dangling symbolic link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // An empty file makes this insertion set failbit on content, but str() still returns "", so an
  // empty file reads as an empty string.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open leaves the stream in a failed state too, so this one check covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);  // operator>> splits at the same six white-space bytes as the program
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

std::string TableOfRows(const std::string& header, const std::string& rows,
                        const std::function<std::string(const std::vector<std::string>&)>& line) {
  std::string table = header + "\n";
  // A blank row reaches line() as an empty vector, so a callback that indexes its fields needs
  // rows without blank lines.
  for (const std::string& row : SplitLines(rows)) table += line(Tokens(row)) + "\n";
  return table;
}

// A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none. A carriage return stays part of its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1) {
    fields.push_back(text.substr(begin, end - begin));
  }
  // What follows the last separator is a field even when empty: "a,,b," split at ',' gives "a",
  // "", "b", "", and empty text gives one empty field.
  fields.push_back(text.substr(begin));
  return fields;
}

std::vector<std::pair<int, int>> PairsOfTable(const std::string& table) {
  const std::vector<std::string> lines = SplitLines(table);
  if (lines.empty()) throw std::runtime_error("a pair table without its header line");
  const std::vector<std::string> header = SplitAt(lines[0], '\t');
  // Gives header.size() for a name that is not there, because find then returns end(); the range
  // check below relies on this.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t a = column("IDX_A"), b = column("IDX_B");
  if (std::max(a, b) >= header.size()) throw std::runtime_error("no IDX_A and IDX_B in " + lines[0]);
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitAt(lines[i], '\t');
    // Rows too short to hold both columns are skipped. With the columns at 0 and 1, an empty line
    // has one field, and 1 >= 1 passes over it. A field that is present but not a number makes
    // stoi throw.
    if (std::max(a, b) >= fields.size()) continue;
    pairs.emplace_back(std::stoi(fields[a]), std::stoi(fields[b]));
  }
  return pairs;
}

namespace {
// Reads until read() returns 0 or fails; the descriptor stays open for the caller to close.
std::string Slurp(int fd) {
  std::string content;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
  return content;
}

constexpr uid_t kNobody = 65534;

bool SetLimit(int resource, std::uint64_t value) {
  if (value == 0) return true;
  // The soft and hard limits are set together, so an unprivileged program cannot raise its soft
  // limit again.
  const struct rlimit limit = {value, value};
  return setrlimit(resource, &limit) == 0;
}

// In the child: applies the limits that are set; false when one cannot be applied.
bool ApplyLimits(const ResourceLimits& limits) {
  // The limits come before the change of user, since raising a hard limit takes privilege that the
  // child gives up below.
  if (!SetLimit(RLIMIT_AS, limits.addressSpaceBytes) || !SetLimit(RLIMIT_CPU, limits.cpuSeconds) ||
      !SetLimit(RLIMIT_FSIZE, limits.fileSizeBytes) || !SetLimit(RLIMIT_NPROC, limits.processes)) {
    return false;
  }
  if (limits.fileSizeBytes != 0) signal(SIGXFSZ, SIG_IGN);  // kept across exec
  if (limits.unprivileged && geteuid() == 0) {
    // The order matters: once setuid has dropped root, the process may no longer change its
    // groups. When the tests do not run as root this block is skipped and the child keeps its
    // user.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
  }
  // A forked child does not inherit a pending alarm, so it has to be set here and not in the
  // parent.
  if (limits.wallSeconds != 0) alarm(limits.wallSeconds);  // kept across exec
  return true;
}

// In the child, its console already redirected: takes the limits and becomes the program.
[[noreturn]] void StartInChild(const std::string& program, const std::vector<std::string>& arguments,
                               const ResourceLimits& limits) {
  // _exit, unlike exit, neither flushes the stdio buffers copied from the parent nor runs its exit
  // handlers, so the tests' own pending output is not written twice.
  if (!ApplyLimits(limits)) _exit(126);
  std::vector<char*> argv;
  // argv borrows the strings' storage, which stays alive until execv replaces the process; the
  // list must end with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Returns only on failure. There is no PATH search, and the callers have already changed
  // directory, so a relative program path is resolved from the run's directory.
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Reads both pipes to their ends, whichever the child writes first.
void DrainPipes(int outFd, int errFd, RunResult& result) {
  // Both pipes are watched at once: reading one to its end first could leave the child blocked on
  // the other when that one is full, with neither side going on.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor and sets its revents to 0, so a finished pipe stays in
      // the array without being read again.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      // Reads on any event, hang-up included: bytes still in the pipe come first, and then 0 marks
      // its end.
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Runs the program with its console on pipes (see ResourceLimits::fileSizeBytes).
RunResult RunProgramOnPipes(const std::string& program, const std::filesystem::path& dir,
                            const std::vector<std::string>& arguments, const ResourceLimits& limits) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the program; the copies dup2 makes on 1 and
  // 2 do not carry the flag and survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    StartInChild(program, arguments, limits);
  }
  // The parent must drop its write ends, or the pipes would never reach their end and DrainPipes
  // would wait forever.
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
  DrainPipes(out[0], err[0], result);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
}  // namespace

bool CanRunUnprivileged() {
  if (geteuid() != 0) return true;
  // Giving up root cannot be undone, so a child tries it and reports by its exit status, 0 for
  // success.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WhyNobodyCannotRun(const std::string& path) {
  if (geteuid() != 0) return "";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    const bool nobody = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
    // access() checks the real user, which setuid called by root changes as well, so this asks as
    // nobody and also covers the folders on the way.
    _exit(nobody && access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  // The first folder on the way that other users may not pass through.
  for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) {
      return "user nobody cannot reach " + path + ": " + folder.string() + " is closed to other users";
    }
    // The parent of the root is the root itself, so without this the loop would not end.
    if (folder == folder.root_path()) break;
  }
  return "user nobody cannot run " + path;
}

RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& arguments, const ResourceLimits& limits) {
  if (limits.fileSizeBytes != 0) return RunProgramOnPipes(program, dir, arguments, limits);
  // Output goes to files, not pipes, so that a large log cannot block the child.
  const auto outPath = std::filesystem::temp_directory_path() /
                       ("pairscreen-out-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
  const auto errPath = outPath.string() + ".err";
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Opened before StartInChild may change the user: the files stay private to the tests' user,
    // yet nobody can write through the descriptors already open.
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(outFd, 1);
    dup2(errFd, 2);
    StartInChild(program, arguments, limits);
  }
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after the wait, when the child has finished writing. If the child could not create a
  // file, the open fails and that text stays empty.
  const int outFd = open(outPath.c_str(), O_RDONLY);
  const int errFd = open(errPath.c_str(), O_RDONLY);
  if (outFd >= 0) { result.out = Slurp(outFd); close(outFd); }
  if (errFd >= 0) { result.err = Slurp(errFd); close(errFd); }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

std::vector<Program> ProgramsUnderTest() {
  // A complete run of this program exits with 1, the same status as a failure, so the status alone
  // cannot tell the two apart.
  std::vector<Program> programs = {{"pairscreen", PAIRSCREEN_BIN, {}, 1}};
#ifdef PAIRSCREEN_MT_BIN
  for (const char* threads : {"1", "3", "16"}) {
    programs.push_back({std::string("mt") + threads, PAIRSCREEN_MT_BIN, {"--threads", threads}, 0});
  }
#endif
  return programs;
}

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

RunResult RunProgram(const Program& program, const std::filesystem::path& dir) {
  return RunProgram(program.path, dir, program.arguments);
}

RunResult RunProgram(const Program& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& extra, const ResourceLimits& limits) {
  std::vector<std::string> arguments = program.arguments;
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunProgram(program.path, dir, arguments, limits);
}

#ifdef MAKE_DATASET_BIN
RunResult RunMakeDataset(const std::filesystem::path& outDir, std::vector<std::string> options) {
  // The child runs in outDir's parent and would resolve a relative path from there, so outDir
  // needs to be absolute.
  options.insert(options.begin(), {"--out", outDir.string()});
  // From the parent directory: outDir need not exist yet.
  return RunProgram(MAKE_DATASET_BIN, outDir.parent_path(), options);
}
#endif

void CopyExampleDataSet(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (!entry.is_regular_file()) continue;  // the PLINK fileset's folder is another data set
    // Without an overwrite option copy_file throws when the target exists, so dir must not already
    // hold these names.
    std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
  }
}

std::map<std::string, std::string> DirectorySnapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The link itself is examined, so a symbolic link is recorded as "<other>" even when it points
    // to a regular file.
    const auto status = std::filesystem::symlink_status(entry.path());
    const std::string name = entry.path().filename().string();
    if (std::filesystem::is_regular_file(status)) {
      snapshot[name] = ReadFile(entry.path());
    } else {
      snapshot[name] = std::filesystem::is_directory(status) ? "<directory>" : "<other>";
    }
  }
  return snapshot;
}

std::optional<Summary> ParseSummary(const std::string& text) {
  Summary s{};
  // sscanf is lenient: it skips extra white space and returns 3 once the seconds are read,
  // whatever follows them.
  if (std::sscanf(text.c_str(), "n= %d, p = %d, cputime = %d seconds.", &s.n, &s.p, &s.seconds) != 3) {
    return std::nullopt;
  }
  char again[128];
  // Writing the numbers back and comparing makes the match exact: "n= 05, ..." or a trailing line
  // feed parses above but differs here. Three ints of at most 11 characters and 30 of fixed text
  // fit the buffer easily.
  std::snprintf(again, sizeof again, "n= %d, p = %d, cputime = %d seconds.", s.n, s.p, s.seconds);
  if (text != again) return std::nullopt;
  return s;
}

std::string MaskSummarySeconds(const std::string& summary) {
  const std::string label = "cputime = ";
  const std::size_t at = summary.find(label);
  if (at == std::string::npos) return summary;
  const std::size_t digits = at + label.size();
  std::size_t end = digits;
  if (end < summary.size() && summary[end] == '-') ++end;
  const std::size_t firstDigit = end;
  while (end < summary.size() && summary[end] >= '0' && summary[end] <= '9') ++end;
  // With no digit after the label the text is returned unchanged, so a malformed summary still
  // fails its comparison. Otherwise "cputime = 12 seconds." becomes "cputime = S seconds.".
  if (end == firstDigit) return summary;
  return summary.substr(0, digits) + "S" + summary.substr(end);
}

std::string MaskSeconds(const std::string& consoleLog) {
  static const char* const kTimingPrefixes[] = {"cputime for getting data size: ",
                                                "cputime for loading data: ", "cputime: "};
  std::string masked;
  std::size_t start = 0;
  while (start < consoleLog.size()) {
    std::size_t end = consoleLog.find('\n', start);
    // The line keeps its line feed, so joining the lines again restores the log exactly, including
    // a last line without one.
    end = end == std::string::npos ? consoleLog.size() : end + 1;
    std::string line = consoleLog.substr(start, end - start);
    for (const char* prefix : kTimingPrefixes) {
      const std::size_t length = std::char_traits<char>::length(prefix);
      // The prefix must stand at the start of the line; at most one of the three can match, hence
      // the break below. "cputime: 12" becomes "cputime: S".
      if (line.compare(0, length, prefix) != 0) continue;
      std::size_t digits = length;
      if (digits < line.size() && line[digits] == '-') ++digits;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits > length) line = line.substr(0, length) + "S" + line.substr(digits);
      break;
    }
    masked += line;
    start = end;
  }
  return masked;
}

}  // namespace testing_support
