#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("pairscreen-test-" + std::to_string(device()) + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have made the directory read-only; give it back before removing it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  WriteFile(path_ / name, content);
}
std::string ScratchDir::Read(const std::string& name) const { return ReadFile(path_ / name); }
bool ScratchDir::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

namespace {
std::string Slurp(int fd) {
  std::string content;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
  return content;
}
}  // namespace

RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& arguments) {
  // Output goes to files, not pipes, so that a large log cannot block the child.
  const auto outPath = std::filesystem::temp_directory_path() /
                       ("pairscreen-out-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
  const auto errPath = outPath.string() + ".err";
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const int outFd = open(outPath.c_str(), O_RDONLY);
  const int errFd = open(errPath.c_str(), O_RDONLY);
  if (outFd >= 0) { result.out = Slurp(outFd); close(outFd); }
  if (errFd >= 0) { result.err = Slurp(errFd); close(errFd); }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

std::vector<Program> ProgramsUnderTest() {
  std::vector<Program> programs = {{"pairscreen", PAIRSCREEN_BIN, {}, 1}};
#ifdef PAIRSCREEN_MT_BIN
  for (const char* threads : {"1", "3", "16"}) {
    programs.push_back({std::string("mt") + threads, PAIRSCREEN_MT_BIN, {"--threads", threads}, 0});
  }
#endif
  return programs;
}

RunResult RunProgram(const Program& program, const std::filesystem::path& dir) {
  return RunProgram(program.path, dir, program.arguments);
}

std::optional<Summary> ParseSummary(const std::string& text) {
  Summary s{};
  if (std::sscanf(text.c_str(), "n= %d, p = %d, cputime = %d seconds.", &s.n, &s.p, &s.seconds) != 3) {
    return std::nullopt;
  }
  char again[128];
  std::snprintf(again, sizeof again, "n= %d, p = %d, cputime = %d seconds.", s.n, s.p, s.seconds);
  if (text != again) return std::nullopt;
  return s;
}

std::string MaskSeconds(const std::string& consoleLog) {
  static const char* const kTimingPrefixes[] = {"cputime for getting data size: ",
                                                "cputime for loading data: ", "cputime: "};
  std::string masked;
  std::size_t start = 0;
  while (start < consoleLog.size()) {
    std::size_t end = consoleLog.find('\n', start);
    end = end == std::string::npos ? consoleLog.size() : end + 1;
    std::string line = consoleLog.substr(start, end - start);
    for (const char* prefix : kTimingPrefixes) {
      const std::size_t length = std::char_traits<char>::length(prefix);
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
