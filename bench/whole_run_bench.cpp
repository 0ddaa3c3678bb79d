// whole_run_bench: times every phase of a pairscreen run, in process, for each data set
// size and engine.
//
// For each size a data set is generated with make-dataset into a temporary directory.
// Each (size, engine) case then runs in a forked child that changes to that directory
// and calls RunScreen, the programs' own run sequence, with a silent log; a phase
// observer times each phase with std::chrono::steady_clock. The child sends its timings
// back through a pipe; the parent prints the report and takes the child's peak resident
// memory from wait4 (peak memory is per process, so one child per case keeps the cases
// apart).
//
//   whole_run_bench [--quick] [--json FILE] [--sizes NxP,...] [--engines literal,mt1,mt]
//                   [--files F] [--literal-pair-limit N] [--keep-data]
//
// Engines: literal is pairscreen's parts (StreamingTextReader, LiteralCounting, one
// thread); mt1 and mt are pairscreen-mt's (ParallelTextReader, FastCounting) with one
// thread and with every CPU this process may run on.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.h"
#include "report/console_log.h"
#include "run/program_parts.h"
#include "run/run_sequence.h"
#include "screen/screen_plan.h"
#include "threads/parallel_for.h"

#ifndef MAKE_DATASET_BIN
#error "MAKE_DATASET_BIN must name the make-dataset program"
#endif

// The environment RunAndWait hands to posix_spawn, so make-dataset sees the same variables as this
// process.
extern char** environ;

namespace pairscreen {
namespace {

using Clock = std::chrono::steady_clock;

// ---- Options ---------------------------------------------------------------------------

struct Size {
  std::int32_t n = 0;
  std::int32_t p = 0;
};

// The settings of one invocation. ParseOptions returns it with at least one size and one engine
// and with every engine name checked against kEngines, so the code after it uses both lists
// without testing them again.
struct Options {
  std::vector<Size> sizes;
  std::vector<std::string> engines;
  std::string jsonPath;
  std::int32_t files = 2;
  std::int64_t literalPairLimit = 0;  // 0: screen every pair
  bool keepData = false;
};

// By AllPairs these come to 1,999,000, 12,497,500 and 499,500 pairs: the last has the most samples
// but the fewest pairs.
const std::vector<Size> kDefaultSizes = {{2000, 2000}, {5000, 5000}, {20000, 1000}};
const std::vector<Size> kQuickSizes = {{1000, 300}};

// Both the default list and the accepted names. A name added here also needs a branch in PartsOf,
// which gives any name other than literal and mt the fast parts with one thread, and a thread
// count in MeasureCase.
const std::vector<std::string> kEngines = {"literal", "mt1", "mt"};

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: whole_run_bench [--quick] [--json FILE] [--sizes NxP,...]\n"
               "                       [--engines literal,mt1,mt] [--files F]\n"
               "                       [--literal-pair-limit N] [--keep-data]\n"
               "\n"
               "Generates a data set per size (N samples x P SNPs, F data files, default 2,\n"
               "two planted pairs) and times every phase of a pairscreen run on it.\n"
               "  --quick                tiny sizes (1000x300), well under a minute\n"
               "  --sizes NxP,...        sizes to run (default 2000x2000,5000x5000,20000x1000)\n"
               "  --engines E,...        literal (pairscreen's parts), mt1 (pairscreen-mt's,\n"
               "                         1 thread), mt (pairscreen-mt's, every CPU);\n"
               "                         default: all three\n"
               "  --literal-pair-limit N the literal engine screens only the first bands of\n"
               "                         the plan whose pairs total at least N, and reports\n"
               "                         the rate of that sample\n"
               "  --json FILE            also write the results as JSON\n"
               "  --keep-data            leave the generated data sets in place\n");
}

// Being noreturn, it lets callers go on after a failed check as if the value were good. Exit
// status 2 keeps a bad command line apart from the 1 that Main returns for a failed run.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "whole_run_bench: %s\n", message.c_str());
  PrintUsage(stderr);
  std::exit(2);
}

// Empty pieces are dropped, so "a,,b," gives a and b, and an empty text gives no parts. The parts
// are copies, not views: ParseOptions passes a temporary string that is gone by the time it walks
// the result.
std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::int64_t ParsePositive(const std::string& text, const char* what) {
  char* end = nullptr;
  // strtoll reports an overflow through errno and does not clear it on success, so a value left by
  // an earlier call would make a good number look bad.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The test on end rejects trailing text: "20k" parses as 20 but stops at the k. Zero is refused
  // too, which leaves 0 free to mean "no limit" in Options::literalPairLimit.
  if (text.empty() || *end != '\0' || errno != 0 || value <= 0) {
    UsageError(std::string(what) + " expects a positive integer, got '" + text + "'");
  }
  return value;
}

// "2000x500", also with X or the multiplication sign.
Size ParseSize(const std::string& text) {
  std::size_t at = std::string::npos;
  std::size_t width = 1;
  // The marks are tried in this order and the first one present wins. The multiplication sign is
  // two bytes in UTF-8, hence the width: "2000x500" gives at = 4 and width = 1, so P is read from
  // offset 5.
  for (const std::string_view mark : {"x", "X", "\xC3\x97"}) {
    const std::size_t found = text.find(mark);
    if (found != std::string::npos) {
      at = found;
      width = mark.size();
      break;
    }
  }
  if (at == std::string::npos) UsageError("a size is NxP, got '" + text + "'");
  const std::int64_t n = ParsePositive(text.substr(0, at), "--sizes");
  const std::int64_t p = ParsePositive(text.substr(at + width), "--sizes");
  // Checked while both are still 64-bit, since the casts below would silently cut a larger number.
  // The bound on P is 238,609,294, and a pair needs at least two SNPs.
  if (n > INT32_MAX || p > INT32_MAX / 9 || p < 2) {
    UsageError("size '" + text + "' needs N >= 1 and P >= 2 within what the program indexes");
  }
  return {static_cast<std::int32_t>(n), static_cast<std::int32_t>(p)};
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool quick = false;
  bool sizesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see the value as an
    // option. It captures i by reference for this, and must be called at most once per option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg == "--json") {
      options.jsonPath = value();
    } else if (arg == "--sizes") {
      sizesGiven = true;
      // Sizes from a repeated --sizes add up, while a repeated --engines replaces the earlier
      // list.
      for (const std::string& size : SplitCommas(value())) options.sizes.push_back(ParseSize(size));
    } else if (arg == "--engines") {
      options.engines = SplitCommas(value());
    } else if (arg == "--files") {
      const std::int64_t files = ParsePositive(value(), "--files");
      if (files > 1000) UsageError("--files expects at most 1000");
      options.files = static_cast<std::int32_t>(files);
    } else if (arg == "--literal-pair-limit") {
      options.literalPairLimit = ParsePositive(value(), "--literal-pair-limit");
    } else if (arg == "--keep-data") {
      options.keepData = true;
    } else {
      UsageError("unknown argument '" + arg + "'");
    }
  }
  // Decided after the loop so that the order of --quick and --sizes does not matter: given sizes
  // win over --quick. A list such as "," counts as given yet holds no size, and ends in the error
  // below.
  if (!sizesGiven) options.sizes = quick ? kQuickSizes : kDefaultSizes;
  if (options.sizes.empty()) UsageError("--sizes names no size");
  if (options.engines.empty()) options.engines = kEngines;
  for (const std::string& engine : options.engines) {
    if (std::find(kEngines.begin(), kEngines.end(), engine) == kEngines.end()) {
      UsageError("unknown engine '" + engine + "' (literal, mt1, mt)");
    }
  }
  return options;
}

// ---- The machine -------------------------------------------------------------------------

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // first processor listed speaks for the machine.
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown CPU";
}

// VmHWM of this process in KiB: its peak resident memory so far.
std::int64_t PeakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The 6 skips "VmHWM:"; strtoll then passes over the padding and stops at the unit after the
    // number.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  // No such line. CasePeakKiB takes the larger of two figures, so this -1 gives way to the one
  // from wait4.
  return -1;
}

// ---- The data set ------------------------------------------------------------------------

struct DataSet {
  std::filesystem::path dir;
  std::vector<std::int64_t> fileBytes;  // of data1.txt .. dataF.txt
  // May be lower than the --files value, as Generate allows no more files than SNPs.
  std::int32_t files = 0;
  std::int32_t planted = 0;
  double generationSeconds = 0;
  std::int64_t totalBytes() const {
    std::int64_t sum = 0;
    for (const std::int64_t bytes : fileBytes) sum += bytes;
    return sum;
  }
};

// Runs a program and returns its exit status, or -1 when it could not be started or waited for or
// was ended by a signal. The first argument must be a path, because posix_spawn does not search
// PATH. The argv pointers borrow the strings in arguments, which outlive the call.
int RunAndWait(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one data set in a fresh temporary directory, which the caller has to remove. On a failure
// it has reported itself, it returns nullopt, and when make-dataset fails it removes the directory
// first.
std::optional<DataSet> Generate(const Size& size, std::int32_t files) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/whole-run-bench-XXXXXX";
  // mkdtemp rewrites the pattern in place, so the message on failure uses this untouched copy.
  const std::string wanted = pattern;
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "whole_run_bench: cannot create a directory %s: %s\n", wanted.c_str(),
                 std::strerror(errno));
    return std::nullopt;
  }
  DataSet data;
  data.dir = pattern;
  // With P = 3 and --files 5 this gives 3 files, at least one SNP for each.
  data.files = std::min(files, size.p);
  // Two separate pairs take four SNPs: P = 2 or 3 gives one planted pair, P = 4 or more gives two.
  data.planted = std::min<std::int32_t>(2, size.p / 2);
  const auto start = Clock::now();
  // The seed is fixed, so the same size and file count give make-dataset the same arguments on
  // every run, apart from the directory.
  const int status = RunAndWait({MAKE_DATASET_BIN, "--out", data.dir.string(), "--samples",
                                 std::to_string(size.n), "--snps", std::to_string(size.p),
                                 "--files", std::to_string(data.files), "--planted",
                                 std::to_string(data.planted), "--seed", "1"});
  data.generationSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "whole_run_bench: make-dataset failed (status %d) for %dx%d\n", status,
                 size.n, size.p);
    // The overload with an error code does not throw, so a failed cleanup cannot hide the failure
    // just reported.
    std::error_code ignored;
    std::filesystem::remove_all(data.dir, ignored);
    return std::nullopt;
  }
  for (std::int32_t f = 1; f <= data.files; ++f) {
    data.fileBytes.push_back(static_cast<std::int64_t>(
        std::filesystem::file_size(data.dir / ("data" + std::to_string(f) + ".txt"))));
  }
  return data;
}

// ---- The phases ------------------------------------------------------------------------

constexpr const char* kPhaseNames[kPhaseCount] = {"shape", "load", "marginal", "screen", "write"};
// The keys go into the JSON, the names above into the printed table. Both lists must follow the
// numeric order of Phase, because PhaseTimer stores each result at the phase's integer value.
constexpr const char* kPhaseKeys[kPhaseCount] = {"shape", "load", "marginal", "screen", "write"};
constexpr int kShape = static_cast<int>(Phase::kShape);
constexpr int kLoad = static_cast<int>(Phase::kLoad);
constexpr int kScreen = static_cast<int>(Phase::kScreen);

// What a child sends back: plain data, written to the pipe as bytes.
struct CaseResult {
  // Stays false until RunCaseInChild has filled in everything else, so a case that throws halfway
  // still counts as failed.
  bool ok = false;
  double seconds[kPhaseCount] = {};
  std::int64_t peakKiBAfter[kPhaseCount] = {};  // VmHWM at the end of each phase
  std::int32_t n = 0;
  std::int32_t p = 0;
  std::int32_t records = 0;
  std::int64_t screenedPairs = 0;  // pairs of the screened tiles: fewer when sampled
  std::int64_t testedPairs = 0;    // of those, the pairs past the marginal gate
  std::int64_t screenedTiles = 0;
  std::int64_t planTiles = 0;
  std::int32_t screenedBands = 0;
  std::int32_t planBands = 0;
  bool sampled = false;
  // A fixed array, not a std::string: the struct crosses the pipe as raw bytes, and a pointer into
  // the child's heap would mean nothing in the parent. The same holds for any field added here.
  char error[512] = {};
};

// Times each phase of the run sequence and reads the peak resident memory after it.
class PhaseTimer final : public PhaseObserver {
 public:
  explicit PhaseTimer(CaseResult& result) : result_(result) {}
  // There is a single start time, so phases must come one after another, each Started followed by
  // its own Finished.
  void Started(Phase) override { start_ = Clock::now(); }
  void Finished(Phase phase) override {
    const int i = static_cast<int>(phase);
    // The clock is read before /proc is opened, so the cost of the memory reading is not charged
    // to this phase.
    result_.seconds[i] = std::chrono::duration<double>(Clock::now() - start_).count();
    result_.peakKiBAfter[i] = PeakResidentKiB();
  }

 private:
  // Refers to the caller's result, which must outlive the timer.
  CaseResult& result_;
  Clock::time_point start_;
};

// The 64-bit parameter matters: from p = 46,342 on, p * (p - 1) no longer fits in 32 bits. For p =
// 5000 the result is 12,497,500.
std::int64_t AllPairs(std::int64_t p) { return p * (p - 1) / 2; }

// The sample of the pair triangle a pair limit asks for: the fewest whole bands of the
// plan whose pairs total at least the limit (every band when the limit is 0 or reaches
// the whole triangle).
struct ScreenSample {
  std::int64_t tileLimit = -1;  // as RunSetup takes it: -1 for every tile
  std::int32_t bands = 0;
  std::int64_t tiles = 0;
  std::int64_t pairs = 0;
};

// Starts from the whole plan and returns that unless a real cut is found. For bands of 100, 80 and
// 60 pairs and a limit of 150, the loop adds the first two bands, reaches 180 and stops with band
// = 2, so the sample is 2 bands and 180 pairs.
ScreenSample SampleOfPlan(const ScreenPlan& plan, std::int64_t pairLimit) {
  ScreenSample sample;
  sample.bands = plan.bandCount();
  sample.tiles = plan.tileCount();
  sample.pairs = AllPairs(plan.p());
  if (pairLimit <= 0 || pairLimit >= sample.pairs) return sample;
  std::int64_t pairs = 0;
  std::int32_t band = 0;
  for (; band < plan.bandCount() && pairs < pairLimit; ++band) {
    for (std::int32_t t = 0; t < plan.TilesInBand(band); ++t) pairs += ScreenPlan::PairsIn(plan.TileOfBand(band, t));
  }
  // The limit was reached only in the last band, so nothing is left out. tileLimit stays -1 and
  // the case is not marked as sampled.
  if (band == plan.bandCount()) return sample;
  sample.bands = band;
  // The number of the first tile left out serves as the count of tiles kept.
  sample.tiles = plan.FirstTileOfBand(band);
  sample.tileLimit = sample.tiles;
  sample.pairs = pairs;
  return sample;
}

// The parts of a case, wired as the programs wire them.
ProgramParts PartsOf(const std::string& engineName) {
  if (engineName == "literal") return LiteralParts();
  // Every name but literal gets the fast parts; only mt gets more than one thread where the
  // processors allow it.
  return FastParts(engineName == "mt" ? AvailableProcessors() : 1);
}

// Runs the run sequence in the current directory with the case's parts, timing each phase.
void RunCaseInChild(const std::string& engineName, const Options& options, const Size& size,
                    CaseResult& result) {
  const ProgramParts parts = PartsOf(engineName);
  // Built from the requested P only to work out the sample. RunScreen receives the tile limit, not
  // this plan, and only the literal engine is ever limited.
  const ScreenPlan plan(size.p);
  const ScreenSample sample =
      SampleOfPlan(plan, engineName == "literal" ? options.literalPairLimit : 0);
  SilentRunLog log;
  PhaseTimer timer(result);
  RunSetup setup;
  parts.WireInto(setup);
  // The setup keeps the addresses of these two locals, so both must live until RunScreen returns.
  setup.log = &log;
  setup.observer = &timer;
  setup.tileLimit = sample.tileLimit;
  const RunOutcome outcome = RunScreen(setup);
  // The sample's pair, tile and band counts were derived from size.p. Data of another size would
  // make them, and every rate based on them, wrong.
  if (outcome.dataset.p != size.p || outcome.dataset.n != size.n) {
    throw RunError("the data set read is " + std::to_string(outcome.dataset.n) + "x" +
                   std::to_string(outcome.dataset.p) + ", not the size generated");
  }
  result.n = outcome.dataset.n;
  result.p = outcome.dataset.p;
  result.records = outcome.records->count();
  // The screened counts come from the sample computed beforehand, while the tested pairs are what
  // the run itself counted.
  result.screenedPairs = sample.pairs;
  result.testedPairs = outcome.pairsTested;
  result.screenedTiles = sample.tiles;
  result.planTiles = plan.tileCount();
  result.screenedBands = sample.bands;
  result.planBands = plan.bandCount();
  result.sampled = sample.tileLimit >= 0;
  result.ok = true;
}

struct Measured {
  std::string engine;
  int threads = 1;
  CaseResult result;
  std::int64_t childPeakKiB = -1;  // ru_maxrss of the child
};

// Fills exactly size bytes or returns false. A pipe may deliver less than asked for, hence the
// loop; a read of 0 means the writer closed its end too early, and a read interrupted by a signal
// is tried again.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = read(fd, bytes + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Runs one case in a forked child and collects its result and peak memory. Failures do not throw
// here: they come back as a result with ok false and a text in error, so the remaining cases still
// run.
Measured MeasureCase(const std::string& engineName, const Options& options, const Size& size,
                     const DataSet& data) {
  Measured measured;
  measured.engine = engineName;
  // Must match the choice in PartsOf, since this number is only reported and does not reach the
  // child's setup.
  measured.threads = engineName == "mt" ? AvailableProcessors() : 1;
  int fds[2];
  if (pipe(fds) != 0) {
    std::snprintf(measured.result.error, sizeof measured.result.error, "pipe: %s",
                  std::strerror(errno));
    return measured;
  }
  // The child inherits a copy of the stdio buffers. Emptying them first keeps pending output from
  // being written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::snprintf(measured.result.error, sizeof measured.result.error, "fork: %s",
                  std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return measured;
  }
  if (child == 0) {
    close(fds[0]);
    CaseResult result;
    try {
      // Changing directory in the child leaves the parent's directory as it was, so a relative
      // --json path still means what the user typed.
      if (chdir(data.dir.c_str()) != 0) throw RunError("cannot enter " + data.dir.string());
      RunCaseInChild(engineName, options, size, result);
    } catch (const std::bad_alloc&) {
      std::snprintf(result.error, sizeof result.error, "out of memory");
    } catch (const std::exception& e) {
      // No exception may leave the child's branch: it would unwind into the parent's code in a
      // second process. Turned into text, it travels back with the result.
      std::snprintf(result.error, sizeof result.error, "%s", e.what());
    }
    // Sending the raw struct works because both ends are the same program image and agree on its
    // layout.
    const char* bytes = reinterpret_cast<const char*>(&result);
    std::size_t sent = 0;
    while (sent < sizeof result) {
      const ssize_t w = write(fds[1], bytes + sent, sizeof result - sent);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      sent += static_cast<std::size_t>(w);
    }
    close(fds[1]);
    // _exit skips the exit handlers and stdio flushing that the child inherited and that belong to
    // the parent.
    _exit(result.ok ? 0 : 1);
  }
  // Must come before the read. While the parent holds a write end itself, a child that dies
  // without sending anything would never show as end of file, and ReadAll would wait forever.
  close(fds[1]);
  // Reading before waiting means the child can always finish its write, whatever the size of the
  // result.
  const bool received = ReadAll(fds[0], &measured.result, sizeof measured.result);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Linux gives ru_maxrss in KiB, the unit of the VmHWM readings it is later compared with.
  measured.childPeakKiB = usage.ru_maxrss;
  if (!received) {
    // Drops whatever part of the struct did arrive, so half-filled numbers are not reported.
    measured.result = CaseResult();
    std::snprintf(measured.result.error, sizeof measured.result.error,
                  "the case's process ended without a result (status %d)", status);
  }
  measured.result.error[sizeof measured.result.error - 1] = '\0';
  return measured;
}

// ---- The report --------------------------------------------------------------------------

// Bytes of data text each phase reads. The shape reads the first file twice: the
// dimension scan counts its line feeds (and reads only the first line of the others),
// then the census parses its rows. The load reads every file.
std::int64_t PhaseBytes(int phase, const DataSet& data) {
  const std::int64_t firstFile = data.fileBytes.empty() ? 0 : data.fileBytes[0];
  if (phase == kShape) return 2 * firstFile;
  if (phase == kLoad) return data.totalBytes();
  return 0;
}

// The sum of the phases, not wall time from start to end: the time between phases, such as the
// memory readings, is left out.
double TotalSeconds(const CaseResult& r) {
  double sum = 0;
  for (const double s : r.seconds) sum += s;
  return sum;
}

std::string Rate(double perSecond) {
  // Written as a negation so that NaN, from 0 / 0, fails it too. A phase timed at zero seconds
  // gives infinity, which the second test catches.
  if (!(perSecond > 0) || !std::isfinite(perSecond)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", perSecond);
  return text;
}

std::string MegabytesPerSecond(double perSecond) {
  if (!(perSecond > 0) || !std::isfinite(perSecond)) return "-";
  char text[32];
  // Three digits or so either way: 123.4 prints as 123 and 45.67 as 45.7.
  std::snprintf(text, sizeof text, perSecond >= 100 ? "%.0f" : "%.1f", perSecond);
  return text;
}

// The process's peak: the kernel's figure at exit, or the last VmHWM reading if larger.
std::int64_t CasePeakKiB(const Measured& m) {
  return std::max(m.childPeakKiB, m.result.peakKiBAfter[kPhaseCount - 1]);
}

std::string EngineLabel(const Measured& m) {
  if (m.engine == "mt") return "mt(" + std::to_string(m.threads) + ")";
  return m.engine;
}

void PrintCase(const Measured& m, const Size& size, const DataSet& data) {
  const std::string label = EngineLabel(m);
  if (!m.result.ok) {
    std::printf("%-9s FAILED: %s\n", label.c_str(), m.result.error);
    return;
  }
  const CaseResult& r = m.result;
  for (int i = 0; i < kPhaseCount; ++i) {
    const double s = r.seconds[i];
    std::string mbs = "-", pairs = "-", pairSamples = "-";
    // Phases with no data text to read keep the "-" in this column.
    if (PhaseBytes(i, data) > 0) {
      mbs = MegabytesPerSecond(static_cast<double>(PhaseBytes(i, data)) / 1e6 / s);
    }
    if (i == kScreen) {
      pairs = Rate(static_cast<double>(r.screenedPairs) / s);
      // The cast applies to the pair count first, so the product is formed in double. For
      // 12,497,500 pairs and 5000 samples it is about 6.25e10, beyond 32 bits.
      pairSamples = Rate(static_cast<double>(r.screenedPairs) * size.n / s);
    }
    std::printf("%-9s %-16s %10.4f %10s %10s %14s %10.1f\n", label.c_str(), kPhaseNames[i], s,
                mbs.c_str(), pairs.c_str(), pairSamples.c_str(),
                static_cast<double>(r.peakKiBAfter[i]) / 1024.0);
  }
  std::printf("%-9s %-16s %10.4f %10s %10s %14s %10.1f   records: %d\n", label.c_str(),
              "whole run", TotalSeconds(r), "", "", "",
              static_cast<double>(CasePeakKiB(m)) / 1024.0, r.records);
  // Scales the sample's rate up to the whole triangle, for the screening phase alone. If 1,000,000
  // pairs took 4 s, the rate is 250,000 per second and the 12,497,500 pairs of P = 5000 would take
  // about 50.0 s. This assumes the bands left out run at the same rate.
  if (r.sampled) {
    const double rate = static_cast<double>(r.screenedPairs) / r.seconds[kScreen];
    std::printf("%-9s   screening SAMPLED: %" PRId64 " of %" PRId64 " pairs (first %d of %d bands,"
                " %" PRId64 " of %" PRId64 " tiles); every pair would take about %.1f s\n",
                label.c_str(), r.screenedPairs, AllPairs(size.p), r.screenedBands, r.planBands,
                r.screenedTiles, r.planTiles, static_cast<double>(AllPairs(size.p)) / rate);
  }
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no way to write infinity or NaN, which a phase of zero seconds can produce.
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

struct SizeReport {
  Size size;
  DataSet data;
  std::vector<Measured> cases;
};

// Builds the whole document in memory, then replaces the file at path with it. Returns false if
// the file could not be opened or the write failed.
bool WriteJson(const std::string& path, const std::vector<SizeReport>& reports) {
  std::ostringstream j;
  j << "{\n  \"cpu\": " << JsonString(CpuModel()) << ",\n  \"usable_cpus\": " << AvailableProcessors()
    << ",\n  \"cases\": [";
  bool firstCase = true;
  for (const SizeReport& report : reports) {
    for (const Measured& m : report.cases) {
      const CaseResult& r = m.result;
      j << (firstCase ? "\n" : ",\n") << "    {\"n\": " << report.size.n
        << ", \"p\": " << report.size.p << ", \"files\": " << report.data.files
        << ", \"data_bytes\": " << report.data.totalBytes() << ", \"engine\": "
        << JsonString(m.engine) << ", \"threads\": " << m.threads
        << ", \"ok\": " << (r.ok ? "true" : "false");
      firstCase = false;
      // A failed case carries only its description and the error text, so a reader of the JSON
      // must check "ok" before looking for the numbers.
      if (!r.ok) {
        j << ", \"error\": " << JsonString(r.error) << "}";
        continue;
      }
      j << ", \"records\": " << r.records << ", \"pairs\": " << AllPairs(report.size.p)
        << ", \"screened_pairs\": " << r.screenedPairs << ", \"tested_pairs\": " << r.testedPairs
        << ", \"screening_sampled\": " << (r.sampled ? "true" : "false")
        << ", \"screened_tiles\": " << r.screenedTiles << ", \"tiles\": " << r.planTiles
        << ", \"total_seconds\": " << JsonNumber(TotalSeconds(r))
        << ", \"peak_rss_kib\": " << CasePeakKiB(m) << ",\n     \"phases\": {";
      for (int i = 0; i < kPhaseCount; ++i) {
        const double s = r.seconds[i];
        j << (i == 0 ? "" : ", ") << "\n       " << JsonString(kPhaseKeys[i])
          << ": {\"seconds\": " << JsonNumber(s);
        if (PhaseBytes(i, report.data) > 0) {
          j << ", \"bytes\": " << PhaseBytes(i, report.data) << ", \"mb_per_s\": "
            << JsonNumber(static_cast<double>(PhaseBytes(i, report.data)) / 1e6 / s);
        }
        if (i == kScreen) {
          j << ", \"pairs_per_s\": " << JsonNumber(static_cast<double>(r.screenedPairs) / s)
            << ", \"pair_samples_per_s\": "
            << JsonNumber(static_cast<double>(r.screenedPairs) * report.size.n / s);
        }
        j << ", \"peak_rss_kib_after\": " << r.peakKiBAfter[i] << "}";
      }
      j << "}}";
    }
  }
  j << "\n  ]\n}\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << j.str();
  return static_cast<bool>(out);
}

// Works through the sizes one at a time: generate, run each engine on the same files, then remove
// them before the next size, so only one data set takes up disk space unless --keep-data is given.
// A failure is remembered in allOk and does not stop the rest.
int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::printf("pairscreen whole-run benchmark on %s, %d usable CPUs\n", CpuModel().c_str(),
              AvailableProcessors());
  std::printf("MB/s: 10^6 bytes of data text read per second; peak RSS: MiB, the phase's\n"
              "column is the case's peak so far, the whole run's the process's peak.\n");
  std::vector<SizeReport> reports;
  bool allOk = true;
  for (const Size& size : options.sizes) {
    std::optional<DataSet> data = Generate(size, options.files);
    if (!data) {
      // A size without a data set gets no entry in the JSON either; only the exit status and the
      // message from Generate show it.
      allOk = false;
      continue;
    }
    std::printf("\n== n = %d samples, p = %d SNPs: %d data files, %.1f MB of data text, %d "
                "planted pairs, %" PRId64 " pairs (generated in %.1f s)\n",
                size.n, size.p, data->files, static_cast<double>(data->totalBytes()) / 1e6,
                data->planted, AllPairs(size.p), data->generationSeconds);
    std::printf("%-9s %-16s %10s %10s %10s %14s %10s\n", "engine", "phase", "seconds", "MB/s",
                "pairs/s", "pair-samples/s", "peak RSS");
    std::fflush(stdout);
    // Takes a copy of the data set's description, because the loop below and the cleanup still use
    // data.
    SizeReport report{size, *data, {}};
    for (const std::string& engine : options.engines) {
      Measured m = MeasureCase(engine, options, size, *data);
      allOk = allOk && m.result.ok;
      PrintCase(m, size, *data);
      // Shows each case as soon as it is done, which matters when output goes to a file or a pipe
      // and is buffered in full.
      std::fflush(stdout);
      report.cases.push_back(std::move(m));
    }
    if (options.keepData) {
      std::printf("data set kept in %s\n", data->dir.c_str());
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(data->dir, ignored);
    }
    reports.push_back(std::move(report));
  }
  // Written even when some cases failed, since their errors are part of the document.
  if (!options.jsonPath.empty()) {
    if (!WriteJson(options.jsonPath, reports)) {
      std::fprintf(stderr, "whole_run_bench: cannot write %s\n", options.jsonPath.c_str());
      return 1;
    }
    std::printf("\nJSON written to %s\n", options.jsonPath.c_str());
  }
  return allOk ? 0 : 1;
}

}  // namespace
}  // namespace pairscreen

int main(int argc, char** argv) { return pairscreen::Main(argc, argv); }
