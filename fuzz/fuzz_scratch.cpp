/*
 * Start-up turns the fuzzer's path arguments absolute and then moves the process into a temporary
 * directory, so the bare file names used by the rest resolve there. For each input, the bytes are
 * cut into views, the views are measured by their first lines, and they are then written out with
 * a list that names them. The views point into the caller's bytes and must not outlive them. File
 * creation and write errors end in a trap, while a file that can't be opened for reading comes
 * back as absent.
 */
#include "fuzz_scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pairscreen::fuzz {
namespace {

// The private working directory, made at start-up and removed at exit.
std::string& ScratchDirectory() {
  static std::string directory;
  return directory;
}

void RemoveScratchDirectory() {
  // The error_code overload keeps a failed removal from throwing while the process exits.
  std::error_code ignored;
  if (!ScratchDirectory().empty()) std::filesystem::remove_all(ScratchDirectory(), ignored);
}

// A path argument made absolute against the directory the fuzzer was started in.
std::string Absolute(const std::string& start, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : start + "/" + path;
}

// Direct comparison keeps the locale out of it and takes negative char values, which isspace does
// not.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// libFuzzer opens the corpus directories and writes new inputs and crash artifacts
// relative to the working directory after this, hence the absolute paths. libFuzzer
// forbids changing argv[0], which -jobs and -fork run again: start the fuzzer by an
// absolute path for those.
void EnterScratchDirectory(int* argc, char*** argv) {
  // Static because argv points into these strings long after this function returns.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  char start[4096];
  if (::getcwd(start, sizeof start) == nullptr) Fail("cannot read the working directory");
  const char* const pathFlags[] = {
      "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=", "-merge_control_file="};
  bool artifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && !argument.empty() && argument[0] != '-') argument = Absolute(start, argument);
    for (const std::string flag : pathFlags) {
      if (argument.compare(0, flag.size(), flag) == 0) {
        // Started in /work, "-dict=a.txt" becomes "-dict=/work/a.txt".
        argument = flag + Absolute(start, argument.substr(flag.size()));
        artifactPrefix = artifactPrefix || flag == "-artifact_prefix=";
      }
    }
    arguments.push_back(argument);
  }
  if (!artifactPrefix) arguments.push_back(std::string("-artifact_prefix=") + start + "/");
  // Pointers are taken only once the list is complete: a later push_back could move the strings
  // and leave them dangling.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  // The closing null that argv needs; argc doesn't count it.
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

  char pattern[] = "/tmp/pairscreen-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) Fail("cannot make a work directory");
  ScratchDirectory() = pattern;
  // Registered after the directory string is first used, so the handler runs before that string is
  // destroyed.
  std::atexit(RemoveScratchDirectory);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("cannot silence the console");
}

void WriteWholeFile(const std::string& name, std::string_view content) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) Fail("cannot create " + name);
  // An empty view may hold a null pointer, so nothing is passed to fwrite for it.
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
    Fail("cannot write " + name);
  }
  if (std::fclose(file) != 0) Fail("cannot close " + name);
}

std::optional<std::string> ReadWholeFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // An absent file stays distinct from an empty one, which gives an empty string.
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  std::fclose(file);
  return content;
}

void RemoveResultFiles() {
  // A name that doesn't exist just makes unlink fail, which is ignored.
  for (const char* name : kResultFiles) ::unlink(name);
}

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && !IsSeparator(line[j])) ++j;
    tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return tokens;
}

std::vector<std::string_view> CutIntoDataFiles(std::string_view bytes) {
  std::vector<std::string_view> files;
  std::size_t start = 0;
  // The last place is kept for the remainder, so with three files at most two cuts are made: a FF
  // b FF c FF d gives a, b and "c FF d".
  while (files.size() + 1 < kMaxDataFiles) {
    const std::size_t cut = bytes.find('\xFF', start);
    if (cut == std::string_view::npos) break;
    files.push_back(bytes.substr(start, cut - start));
    start = cut + 1;
  }
  // Runs even when nothing is left, so empty input still gives one empty file.
  files.push_back(bytes.substr(start));
  return files;
}

bool SmallEnough(const std::vector<std::string_view>& files) {
  std::int64_t firstLineTokens = 0;
  for (const std::string_view file : files) {
    // Without a newline, find returns npos and substr takes the whole file as its first line.
    firstLineTokens += static_cast<std::int64_t>(Tokens(file.substr(0, file.find('\n'))).size());
  }
  return firstLineTokens <= kMaxFirstLineTokens;
}

std::vector<std::string> WriteDataFiles(const std::vector<std::string_view>& files) {
  std::vector<std::string> names;
  for (std::size_t f = 0; f < files.size(); ++f) {
    names.push_back("data" + std::to_string(f + 1));
    WriteWholeFile(names.back(), files[f]);
  }
  // A data3 left by an earlier input may remain on disk, but the new list doesn't name it.
  WriteFileList(names);
  return names;
}

void WriteFileList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  WriteWholeFile("filenamelist.txt", list);
}

}  // namespace pairscreen::fuzz
