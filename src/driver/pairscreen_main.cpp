// pairscreen: the literal, single-threaded screen. It takes no arguments (any are
// ignored) and ends with exit status 1, after a complete run as after a failure.

#include <new>

#include "common/run_error.h"
#include "driver/literal_engine.h"

int main() {
  try {
    pairscreen::LiteralEngine engine;
    pairscreen::RunScreen(engine);
  } catch (const pairscreen::RunError& error) {
    pairscreen::ReportFailure(error.what());
  } catch (const std::bad_alloc&) {
    pairscreen::ReportFailure("out of memory: the storage this data set needs cannot be obtained");
  }
  return 1;
}
