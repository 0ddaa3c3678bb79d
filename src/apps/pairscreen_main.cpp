// pairscreen: the literal, single-threaded screen. It takes no arguments (any are
// ignored) and ends with exit status 1, after a complete run as after a failure.

#include <exception>
#include <new>
#include <string>

#include "apps/failure_line.h"
#include "core/run_error.h"
#include "report/console_log.h"
#include "run/program_parts.h"
#include "run/run_sequence.h"

int main() {
  try {
    const pairscreen::ProgramParts parts = pairscreen::LiteralParts();
    pairscreen::ConsoleRunLog log;
    pairscreen::RunSetup setup;
    parts.WireInto(setup);
    setup.log = &log;
    pairscreen::RunScreen(setup);
  } catch (const pairscreen::RunError& error) {
    pairscreen::ReportFailure(error.what());
  } catch (const std::bad_alloc&) {
    pairscreen::ReportFailure("out of memory: the storage this data set needs cannot be obtained");
  } catch (const std::exception& error) {
    // Any other failure still ends with one line, not an abort.
    pairscreen::ReportFailure((std::string("pairscreen: ") + error.what()).c_str());
  }
  return 1;
}
