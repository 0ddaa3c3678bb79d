#pragma once
// Headless Chromium for the tests of the report page: where it is, how it is launched,
// and what the tests read back from a page it rendered.

#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

// The program's full path on PATH, or empty.
std::string FindOnPath(const std::string& program);
// Chromium on PATH, or empty (the tests then skip).
std::string Chromium();
// Runs headless Chromium with `extra` arguments, under a time limit and with a profile
// of its own; --no-sandbox only when running as root.
RunResult RunChromium(const std::string& chromium, const std::vector<std::string>& extra);
// The value of an attribute of the page's <body>, or "(missing)".
std::string BodyAttribute(const std::string& dom, const std::string& attribute);
// The console lines of the page's own log (Chromium writes them as "...:CONSOLE(...)").
std::string ConsoleLines(const std::string& log);

}  // namespace testing_support
