// pairscreen-mt: the same screen as pairscreen, with the same console log and the same
// files byte for byte, on every processor the process may use.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/run_error.h"
#include "exec/parallel_for.h"
#include "formats/text/text_readers.h"
#include "report/console_log.h"
#include "run/run_sequence.h"
#include "screen/fast/pair_kernels.h"

namespace {

constexpr const char* kUsage =
    "Usage: pairscreen-mt [--threads N] [--kernel NAME] [--help] [--version]\n"
    "\n"
    "Screens the data set listed in filenamelist.txt (working directory) for SNP pairs\n"
    "associated with the phenotype, exactly as pairscreen does, on several threads.\n"
    "Writes MarginalAssociation.txt, AssociationRecords.txt and cputime.txt.\n"
    "\n"
    "  --threads N    threads to use (default: every processor this process may run on)\n"
    "  --kernel NAME  counting kernel to use instead of the best one this CPU runs:\n"
    "                 %s\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 after a complete run, 1 on any failure, 2 on a bad command line.\n";

struct Options {
  int threads = 0;
  std::string kernel;
};

std::string KernelNames() {
  std::string names;
  for (const auto& kernel : pairscreen::AvailablePairCountKernels()) {
    if (!names.empty()) names += ", ";
    names += kernel.name;
  }
  return names;
}

[[noreturn]] void BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "pairscreen-mt: %s (see pairscreen-mt --help)\n", message.c_str());
  std::exit(2);
}

int ParseThreads(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 4096) {
    BadCommandLine(std::string("--threads needs a whole number from 1 to 4096, not '") + text + "'");
  }
  return static_cast<int>(value);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&](const char* option) -> const char* {
      const std::string prefix = std::string(option) + "=";
      if (argument.rfind(prefix, 0) == 0) return argv[i] + prefix.size();
      if (i + 1 >= argc) BadCommandLine(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      std::printf(kUsage, KernelNames().c_str());
      std::exit(0);
    } else if (argument == "--version") {
      std::printf("pairscreen-mt %s\n", PAIRSCREEN_VERSION);
      std::exit(0);
    } else if (argument == "--threads" || argument.rfind("--threads=", 0) == 0) {
      options.threads = ParseThreads(value("--threads"));
    } else if (argument == "--kernel" || argument.rfind("--kernel=", 0) == 0) {
      options.kernel = value("--kernel");
    } else {
      BadCommandLine("unknown option '" + argument + "'");
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.kernel.empty() && !pairscreen::ForcePairCountKernel(options.kernel)) {
    BadCommandLine("kernel '" + options.kernel + "' is unknown or not supported by this CPU; this CPU runs: " +
                   KernelNames());
  }
  const int threads = options.threads > 0 ? options.threads : pairscreen::AvailableProcessors();
  try {
    pairscreen::MappedTextReader reader(threads);
    pairscreen::FastCounting counting;
    pairscreen::ConsoleRunLog log;
    pairscreen::RunSetup setup;
    setup.reader = &reader;
    setup.counting = &counting;
    setup.threads = threads;
    setup.log = &log;
    pairscreen::RunScreen(setup);
    return 0;
  } catch (const pairscreen::RunError& error) {
    pairscreen::ReportFailure(error.what());
  } catch (const std::bad_alloc&) {
    pairscreen::ReportFailure("out of memory: the storage this data set needs cannot be obtained");
  } catch (const std::exception& error) {
    pairscreen::ReportFailure((std::string("pairscreen-mt: ") + error.what()).c_str());
  }
  return 1;
}
