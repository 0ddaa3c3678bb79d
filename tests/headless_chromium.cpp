/*
 * Launches a headless browser through the timeout program and picks results out of the text it
 * leaves. FindOnPath locates both programs, RunChromium joins them into one command line, and the
 * last two functions are pure text searches over a page dump and a log.
 */
#include "headless_chromium.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace testing_support {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / program;
    // An empty PATH entry is skipped, since the candidate would otherwise be a bare relative name
    // looked up in the working directory.
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::string Chromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (std::string found = FindOnPath(name); !found.empty()) return found;
  }
  return "";
}

RunResult RunChromium(const std::string& chromium, const std::vector<std::string>& extra) {
  ScratchDir profile;
  // The first two entries are for timeout: the limit in seconds, then the command to run.
  std::vector<std::string> arguments = {"120", chromium, "--headless", "--disable-gpu", "--disable-quic",
                                        "--no-first-run", "--disable-background-networking",
                                        "--disable-component-update", "--disable-sync",
                                        "--user-data-dir=" + profile.path().string()};
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunProgram(FindOnPath("timeout"), profile.path(), arguments);
}

std::string BodyAttribute(const std::string& dom, const std::string& attribute) {
  std::smatch match;
  // The \s before the name keeps a search for "state" from matching data-state="1". The name goes
  // in unescaped, so regex metacharacters in it stay active.
  const std::regex pattern("<body[^>]*\\s" + attribute + "=\"([^\"]*)\"");
  return std::regex_search(dom, match, pattern) ? match[1].str() : "(missing)";
}

std::string ConsoleLines(const std::string& log) {
  std::string lines;
  for (const std::string& line : SplitLines(log)) {
    if (line.find(":CONSOLE") != std::string::npos) lines += line + "\n";
  }
  return lines;
}

}  // namespace testing_support
