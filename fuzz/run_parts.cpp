#include "run_parts.h"

#include <memory>

#include "formats/text/text_readers.h"
#include "run/run_sequence.h"

namespace pairscreen::fuzz {

void RunWithParts(Parts parts, int threads, RunLog& log) {
  std::unique_ptr<DatasetReader> reader;
  std::unique_ptr<CountingEngine> counting;
  if (parts == Parts::kLiteral) {
    reader = std::make_unique<StreamingTextReader>();
    counting = std::make_unique<LiteralCounting>();
  } else {
    reader = std::make_unique<ParallelTextReader>(threads);
    counting = std::make_unique<FastCounting>();
  }
  RunSetup setup;
  setup.reader = reader.get();
  setup.counting = counting.get();
  setup.threads = threads;
  setup.log = &log;
  RunScreen(setup);
}

}  // namespace pairscreen::fuzz
