// Every program when its surroundings fail it: threads that cannot be started, data files
// that change while they are read or are not regular files, a list of very many files,
// names that break the list, results that must be replaced whole, a bad command line.
// Each failure must end like the programs' other failures: the console lines printed so
// far, one line on the error stream, exit status 1, and the result files untouched.
//
// The expected error lines are written out by hand from the programs' messages; the
// expected console logs come from ConsoleLogThrough, which restates the log's formats.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console_log.h"
#include "generated_data.h"
#include "input_cases.h"
#include "reference_statistics.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConsoleLogThrough;
using testing_support::ConsoleShape;
using testing_support::DirectorySnapshot;
using testing_support::Files;
using testing_support::LogEnd;
using testing_support::MaskSeconds;
using testing_support::Program;
using testing_support::ResourceLimits;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SplitLines;
using testing_support::ScratchDir;
using testing_support::kResultFiles;

using Snapshot = std::map<std::string, std::string>;

const Files kStaleResults = {{"MarginalAssociation.txt", "stale marginal results\n"},
                             {"AssociationRecords.txt", "stale association records\n"},
                             {"cputime.txt", "stale run summary"}};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<std::tuple<Case, Program>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

std::string ProgramName(const testing::TestParamInfo<Program>& info) { return info.param.name; }

// The result files of a directory snapshot, and every temporary a run may leave.
Snapshot ResultsAndTemporaries(const fs::path& dir) {
  Snapshot kept;
  for (const auto& [name, content] : DirectorySnapshot(dir)) {
    const bool result = name == kResultFiles[0] || name == kResultFiles[1] || name == kResultFiles[2];
    if (result || name.find(".tmp-") != std::string::npos) kept[name] = content;
  }
  return kept;
}

// A failed run: exit status 1, the error line alone on the error stream, the console log
// through the line where the failure is found.
void ExpectFailure(const RunResult& result, const std::string& error, const std::string& log) {
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.err, error + "\n");
  EXPECT_EQ(MaskSeconds(result.out), log);
}

// Runs the program in dir with the extra arguments; checks that it fails with `error`
// after the console log `log` and leaves dir as it was.
void ExpectRefused(const Program& program, const ScratchDir& dir, const std::vector<std::string>& extra,
                   const ResourceLimits& limits, const std::string& error, const std::string& log) {
  const Snapshot before = DirectorySnapshot(dir.path());
  const RunResult result = RunProgram(program, dir.path(), extra, limits);
  ExpectFailure(result, error, log);
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

#ifdef PAIRSCREEN_MT_BIN
const Program kMt{"mt", PAIRSCREEN_MT_BIN, {}, 0};
#endif

// Lets user nobody read and write in the directory and read its files.
void OpenToEveryone(const fs::path& dir) {
  fs::permissions(dir, fs::perms::all);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::all);
  }
}

// ---- Threads that cannot be started --------------------------------------------------------

// 512 thread stacks of 8 MiB do not fit in 256 MiB of address space: the run must stop
// before its first console line, not abort halfway.
TEST(ThreadStart, AddressSpaceTooSmallForTheThreads) {
#ifdef PAIRSCREEN_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#ifdef PAIRSCREEN_MT_BIN
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write(kStaleResults);
  ResourceLimits limits;
  limits.addressSpaceBytes = std::uint64_t{256} << 20;
  limits.wallSeconds = 120;
  ExpectRefused(kMt, dir, {"--threads", "512"}, limits, "cannot start 512 threads: Resource temporarily unavailable",
                "");
#else
  GTEST_SKIP() << "pairscreen-mt is not built";
#endif
}

// An unprivileged user allowed 4 processes and threads cannot run 16 threads.
TEST(ThreadStart, ProcessLimitOfAnUnprivilegedUser) {
#ifdef PAIRSCREEN_MT_BIN
  if (!testing_support::CanRunUnprivileged()) GTEST_SKIP() << "root cannot become user nobody here";
  if (const std::string why = testing_support::WhyNobodyCannotRun(PAIRSCREEN_MT_BIN); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write(kStaleResults);
  OpenToEveryone(dir.path());
  ResourceLimits limits;
  limits.processes = 4;
  limits.unprivileged = true;
  limits.wallSeconds = 120;
  ExpectRefused(kMt, dir, {"--threads", "16"}, limits, "cannot start 16 threads: Resource temporarily unavailable",
                "");
#else
  GTEST_SKIP() << "pairscreen-mt is not built";
#endif
}

// ---- Data files that change while the run reads them ---------------------------------------

// Where a change to a data file lands: after the dimension scan closed the file and
// before the loader's opening of it goes through, before the loader's first read, or
// before the third read of the file, however often it was opened (a reader that reads
// the file once, in a run of reads).
enum class ChangeAt { kLoaderOpening, kLoaderFirstRead, kThirdRead };

// Changes a file at a point of a program's reading of it, while the program goes on. As
// root, fanotify holds the program's opening or read until the change is made, so the
// change lands where it is meant to however loaded the machine is; elsewhere inotify
// reports the event and the change follows it as soon as this thread wakes, which the
// data set's sizes leave time for.
class Tamperer {
 public:
  Tamperer(const fs::path& path, ChangeAt at, std::function<void(int)> action)
      : action_(std::move(action)), at_(at) {
    file_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (file_ < 0 || stop_ < 0) throw std::runtime_error("cannot open " + path.string());
    watch_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    holds_ = watch_ >= 0;
    if (holds_) {
      if (::fanotify_mark(watch_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) < 0) {
        throw std::runtime_error("cannot mark " + path.string());
      }
    } else {
      watch_ = ::inotify_init1(IN_CLOEXEC);
      // The scan opens and closes the file once; the loader opens it again.
      const std::uint32_t event = at == ChangeAt::kLoaderOpening ? IN_CLOSE_NOWRITE
                                  : at == ChangeAt::kThirdRead     ? IN_ACCESS
                                                                   : IN_OPEN;
      if (watch_ < 0 || ::inotify_add_watch(watch_, path.c_str(), event) < 0) {
        throw std::runtime_error("cannot watch " + path.string());
      }
    }
    thread_ = std::thread([this] { holds_ ? Hold() : Watch(); });
  }
  ~Tamperer() {
    const std::uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) != sizeof one) std::abort();
    thread_.join();
    ::close(watch_);
    ::close(stop_);
    ::close(file_);
  }
  Tamperer(const Tamperer&) = delete;
  Tamperer& operator=(const Tamperer&) = delete;
  bool acted() const { return acted_; }

 private:
  void Act() {
    action_(file_);
    acted_ = true;
  }

  // fanotify: every opening and read waits for this thread's answer, so the change is
  // made before the one it is meant to come before; every event is let through after.
  void Hold() {
    int openings = 0, reads = 0;
    pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t got = ::read(watch_, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->mask & FAN_OPEN_PERM) ++openings;
        if (event->mask & FAN_ACCESS_PERM) ++reads;
        const bool due = at_ == ChangeAt::kLoaderOpening ? (event->mask & FAN_OPEN_PERM) && openings == 2
                         : at_ == ChangeAt::kThirdRead   ? (event->mask & FAN_ACCESS_PERM) && reads == 3
                                                         : (event->mask & FAN_ACCESS_PERM) && openings >= 2;
        if (due && !acted_) Act();
        const fanotify_response allow{event->fd, FAN_ALLOW};
        if (::write(watch_, &allow, sizeof allow) != sizeof allow) std::abort();
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }

  // inotify: the first such event after the scan.
  void Watch() {
    pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(watch_, buffer, sizeof buffer);
      const int wanted = at_ == ChangeAt::kLoaderOpening ? 1 : at_ == ChangeAt::kThirdRead ? 3 : 2;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (++events_ == wanted) {
          Act();
          return;
        }
      }
    }
  }

  std::function<void(int)> action_;
  ChangeAt at_;
  bool holds_ = false;
  int events_ = 0;
  int file_ = -1;
  int watch_ = -1;
  int stop_ = -1;
  std::atomic<bool> acted_{false};
  std::thread thread_;
};

// 2000 samples; data1.txt 1000 SNPs (4 MB), data2.txt 10000 SNPs (40 MB): reading the
// first file twice gives the tamperer ample time to act between the scan of data2.txt
// and its loading, and loading data2.txt ample time to act while it is read.
const fs::path& ChangingDataSet() {
  static const fs::path dir = [] {
    fs::path path = fs::temp_directory_path() / ("pairscreen-changing-" + std::to_string(::getpid()));
    fs::create_directories(path);
    testing_support::Rng rng(20240611);
    const int n = 2000;
    std::string first, second;
    for (int row = 0; row < n; ++row) {
      const char phenotype = row % 2 == 0 ? '1' : '0';
      first += phenotype;
      second += phenotype;
      for (int s = 0; s < 1000; ++s) (first += ' ') += static_cast<char>('0' + rng.Below(3));
      for (int s = 0; s < 10000; ++s) (second += ' ') += static_cast<char>('0' + rng.Below(3));
      first += '\n';
      second += '\n';
    }
    testing_support::WriteFile(path / "filenamelist.txt", "data1.txt\ndata2.txt\n");
    testing_support::WriteFile(path / "data1.txt", first);
    testing_support::WriteFile(path / "data2.txt", second);
    return path;
  }();
  return dir;
}

struct ChangeCase {
  std::string name;
  ChangeAt at;
  std::function<void(int)> change;  // on a descriptor of data2.txt open for reading and writing
};

// A rewrite of the same bytes: only the modification time tells.
void MoveModificationTimeBack(int file) {
  struct stat status {};
  if (::fstat(file, &status) != 0) std::abort();
  timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  times[1].tv_sec -= 3600;
  if (::futimens(file, times) != 0) std::abort();
}

void Truncate(int file, double fraction) {
  struct stat status {};
  if (::fstat(file, &status) != 0 ||
      ::ftruncate(file, static_cast<off_t>(static_cast<double>(status.st_size) * fraction)) != 0) {
    std::abort();
  }
}

std::vector<ChangeCase> ChangeCases() {
  return {
      {"TruncatedAfterTheScan", ChangeAt::kLoaderOpening, [](int f) { Truncate(f, 0.5); }},
      {"GrownAfterTheScan", ChangeAt::kLoaderOpening,
       [](int f) {
         const std::string row = "1 0 1\n";
         if (::lseek(f, 0, SEEK_END) < 0 || ::write(f, row.data(), row.size()) != static_cast<ssize_t>(row.size())) {
           std::abort();
         }
       }},
      {"TouchedAfterTheScan", ChangeAt::kLoaderOpening, MoveModificationTimeBack},
      {"TruncatedWhileLoaded", ChangeAt::kLoaderFirstRead, [](int f) { Truncate(f, 0.3); }},
  };
}

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class FileChangeTest : public testing::TestWithParam<std::tuple<ChangeCase, Program>> {};

TEST_P(FileChangeTest, EndsWithALineNamingTheFile) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  fs::copy(ChangingDataSet(), dir.path(), fs::copy_options::recursive);
  dir.Write(kStaleResults);
  const Snapshot before = ResultsAndTemporaries(dir.path());
  ResourceLimits limits;
  limits.wallSeconds = 300;
  RunResult result;
  {
    const fs::path data2 = dir / "data2.txt";
    Tamperer tamperer(data2, c.at, c.change);
    result = RunProgram(program, dir.path(), {}, limits);
    ASSERT_TRUE(tamperer.acted()) << "the run did not reach the change";
  }
  const ConsoleShape shape{{"data1.txt", "data2.txt"}, 2000, {1000, 10000}, 1000, 1000, 0};
  ExpectFailure(result, "data2.txt: the file changed while the run read it",
                ConsoleLogThrough(shape, LogEnd::kLoadLine, 2));
  EXPECT_EQ(ResultsAndTemporaries(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileChangeTest,
                         testing::Combine(testing::ValuesIn(ChangeCases()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName<ChangeCase>);

// A VCF's scan takes every record at once: a rewrite in place while it is scanned (its
// modification time moved, the bytes the same, so the records read on as if nothing
// happened) ends the run with the other readers' line and writes nothing.
TEST(VcfChange, TouchedWhileScannedEndsWithALineNamingTheFile) {
#ifdef PAIRSCREEN_MT_BIN
  ScratchDir dir;
  ASSERT_EQ(testing_support::RunMakeDataset(dir.path(), {"--samples", "2000", "--snps", "3000", "--seed", "3", "--format",
                                                         "vcf"})
                .exitStatus,
            0);
  const Snapshot before = DirectorySnapshot(dir.path());
  RunResult result;
  {
    Tamperer tamperer(dir / "data.vcf.gz", ChangeAt::kThirdRead, MoveModificationTimeBack);
    result = RunProgram(PAIRSCREEN_MT_BIN, dir.path(),
                        {"--vcf", "data.vcf.gz", "--pheno", "data.pheno", "--pheno-name", "PHENO", "--out", "out",
                         "--threads", "1"});
    ASSERT_TRUE(tamperer.acted()) << "the run did not reach the change";
  }
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(SplitLines(result.err).back(), "data.vcf.gz: the file changed while the run read it");
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
#else
  GTEST_SKIP() << "pairscreen-mt is not built";
#endif
}

// ---- Inputs that are not regular files, names in the list, long values -------------------------

struct RefusedCase {
  std::string name;
  std::function<void(const fs::path&)> build;  // into a directory holding the plain data set
  std::vector<std::string> files;              // the list's names, as the console shows them
  LogEnd end;
  int endFile;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

std::vector<RefusedCase> RefusedCases() {
  const auto write = [](const std::string& name, const std::string& content) {
    return [name, content](const fs::path& d) { testing_support::WriteFile(d / name, content); };
  };
  const auto fifo = [](const std::string& name) {
    return [name](const fs::path& d) {
      fs::remove(d / name);
      if (::mkfifo((d / name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    };
  };
  const std::vector<std::string> plain = {"d1", "d2"};
  const std::string longest(4095, 'a');
  const std::string shown = std::string(200, 'a') + "...";
  std::string longToken = "1 0 1\n0 1 1\n1 2 0\n0 x";
  longToken += std::string(100000, '7') + " 1\n";
  return {
      // Refused when opened, without waiting for a writer or reading a byte.
      {"DataFileIsAFifo", fifo("d2"), plain, LogEnd::kScanLine, 1, "d2: not a regular file"},
      {"DataFileIsRandomDevice", write("filenamelist.txt", "d1 /dev/urandom\n"), {"d1", "/dev/urandom"},
       LogEnd::kScanLine, 1, "/dev/urandom: not a regular file"},
      {"FirstDataFileIsZeroDevice", write("filenamelist.txt", "/dev/zero\n"), {"/dev/zero"}, LogEnd::kStart, 0,
       "/dev/zero: not a regular file"},
      {"DataFileIsNullDevice", write("filenamelist.txt", "d1\n/dev/null\n"), {"d1", "/dev/null"},
       LogEnd::kScanLine, 1, "/dev/null: not a regular file"},
      {"FileListIsAFifo", fifo("filenamelist.txt"), plain, LogEnd::kNothing, 0,
       "filenamelist.txt: not a regular file"},
      {"FileListLinksToNullDevice",
       [](const fs::path& d) {
         fs::remove(d / "filenamelist.txt");
         fs::create_symlink("/dev/null", d / "filenamelist.txt");
       },
       plain, LogEnd::kNothing, 0, "filenamelist.txt: not a regular file"},
      // The list is read whole before the first scan line.
      {"NameLongerThanPathLimit", write("filenamelist.txt", "d1 " + longest + "a\n"), plain, LogEnd::kStart, 0,
       "filenamelist.txt: name 2 is longer than 4095 bytes: " + shown},
      {"NameWithNulByte", write("filenamelist.txt", std::string("d1\nd\0002\n", 7)), plain, LogEnd::kStart, 0,
       "filenamelist.txt: name 2 holds a NUL byte: d\\x002"},
      // A name the list accepts and the system does not: only its start is shown.
      {"NameAtPathLimit", write("filenamelist.txt", "d1 " + longest + "\n"), {"d1", longest}, LogEnd::kScanLine,
       1, "can't open input file " + shown},
      {"LongValueShownShortened", write("d2", longToken), plain, LogEnd::kLoadLine, 2,
       "d2:4: 'x" + std::string(39, '7') + "...' in column 2 is not a whole number"},
  };
}

class RefusedInputTest : public testing::TestWithParam<std::tuple<RefusedCase, Program>> {};

TEST_P(RefusedInputTest, FailsAtOnceWithABoundedLine) {
  const auto& [c, program] = GetParam();
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  c.build(dir.path());
  dir.Write(kStaleResults);
  ResourceLimits limits;
  limits.wallSeconds = 60;  // a program waiting on a FIFO is ended, and fails the test
  ConsoleShape shape = testing_support::PlainShape();
  shape.files = c.files;
  ExpectRefused(program, dir, {}, limits, c.error, ConsoleLogThrough(shape, c.end, c.endFile));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedInputTest,
                         testing::Combine(testing::ValuesIn(RefusedCases()),
                                          testing::ValuesIn(testing_support::ProgramsUnderTest())),
                         CaseName<RefusedCase>);

// ---- A list of very many files ---------------------------------------------------------------------

constexpr int kManyFiles = 70000;
constexpr int kManySamples = 40;

std::string ManyFileName(int f) {
  std::string name(1, 'f');
  name += std::to_string(f);
  return name;
}

// 70000 files of one SNP each, more than a process may map (vm.max_map_count, 65530 by
// default). Every SNP is 2 in the cases and 0 in the controls, so every marginal is
// above the gate and no pair is screened: the run is quick.
const fs::path& ManyFilesDataSet() {
  static const fs::path dir = [] {
    fs::path path = fs::temp_directory_path() / ("pairscreen-many-" + std::to_string(::getpid()));
    fs::create_directories(path);
    std::string rows;
    for (int row = 0; row < kManySamples; ++row) rows += row % 2 == 0 ? "1 2\n" : "0 0\n";
    std::string list;
    for (int f = 1; f <= kManyFiles; ++f) {
      testing_support::WriteFile(path / ManyFileName(f), rows);
      list += ManyFileName(f) + "\n";
    }
    testing_support::WriteFile(path / "filenamelist.txt", list);
    return path;
  }();
  return dir;
}

class ManyFilesTest : public testing::TestWithParam<Program> {};

TEST_P(ManyFilesTest, RunsToTheEnd) {
  const Program& program = GetParam();
  const fs::path& dir = ManyFilesDataSet();
  for (const char* name : kResultFiles) fs::remove(dir / name);
  const RunResult result = RunProgram(program, dir);
  ASSERT_EQ(result.exitStatus, program.completeStatus) << result.err;
  EXPECT_EQ(result.err, "");
  ConsoleShape shape;
  for (int f = 1; f <= kManyFiles; ++f) shape.files.push_back(ManyFileName(f));
  shape.n = kManySamples;
  shape.snps.assign(kManyFiles, 1);
  shape.ncase = shape.nctrl = kManySamples / 2;
  EXPECT_TRUE(MaskSeconds(result.out) == testing_support::CompleteConsoleLog(shape)) << "console log differs";

  const long double counts[2][3] = {{0, 0, kManySamples / 2}, {kManySamples / 2, 0, 0}};
  char marginal[64];
  std::snprintf(marginal, sizeof marginal, "%f\n", static_cast<double>(testing_support::ReferenceMarginal(counts)));
  std::string marginals;
  for (int f = 0; f < kManyFiles; ++f) marginals += marginal;
  EXPECT_TRUE(testing_support::ReadFile(dir / kResultFiles[0]) == marginals) << "marginal file differs";
  EXPECT_EQ(testing_support::ReadFile(dir / kResultFiles[1]), "");
  EXPECT_EQ(testing_support::MaskSummarySeconds(testing_support::ReadFile(dir / kResultFiles[2])),
            "n= 40, p = 70000, cputime = S seconds.");
}

INSTANTIATE_TEST_SUITE_P(Programs, ManyFilesTest, testing::ValuesIn(testing_support::ProgramsUnderTest()),
                         ProgramName);

// ---- Results replaced whole ------------------------------------------------------------------------

class ReplacedResultsTest : public testing::TestWithParam<Program> {};

// A result name that is a symbolic link is replaced by the result; the link's target, be
// it a device, a missing path or a file, is left alone.
TEST_P(ReplacedResultsTest, LinkedResultNamesAreReplacedNotFollowed) {
  const Program& program = GetParam();
  ScratchDir plain;
  plain.Write(testing_support::PlainDataSet());
  const RunResult reference = RunProgram(program, plain.path());
  ASSERT_EQ(reference.exitStatus, program.completeStatus) << reference.err;

  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write("target.txt", "previous results\n");
  fs::create_symlink("/dev/full", dir / kResultFiles[0]);
  fs::create_symlink("no-such-directory/records", dir / kResultFiles[1]);
  fs::create_symlink("target.txt", dir / kResultFiles[2]);
  const RunResult result = RunProgram(program, dir.path());
  EXPECT_EQ(result.exitStatus, program.completeStatus) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskSeconds(result.out), testing_support::CompleteConsoleLog(testing_support::PlainShape()));
  // Asserted: reading a link that is still there would read /dev/full without end.
  for (const char* name : kResultFiles) {
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name << " is still a link";
  }
  EXPECT_EQ(dir.Read(kResultFiles[0]), plain.Read(kResultFiles[0]));
  EXPECT_EQ(dir.Read(kResultFiles[1]), plain.Read(kResultFiles[1]));
  EXPECT_EQ(testing_support::MaskSummarySeconds(dir.Read(kResultFiles[2])),
            testing_support::MaskSummarySeconds(plain.Read(kResultFiles[2])));
  EXPECT_EQ(dir.Read("target.txt"), "previous results\n");
  EXPECT_FALSE(fs::exists(dir / "no-such-directory"));
}

// A run ended by SIGTERM while it screens leaves the previous results as they were and
// removes the temporary it had written.
TEST_P(ReplacedResultsTest, KilledRunLeavesThePreviousResults) {
  const Program& program = GetParam();
  ScratchDir dir;
  // 100 samples and 20000 SNPs: 2e8 pairs, seconds of screening even on 16 threads.
  testing_support::Rng rng(99);
  std::string rows;
  for (int row = 0; row < 100; ++row) {
    rows += row % 2 == 0 ? '1' : '0';
    for (int s = 0; s < 20000; ++s) (rows += ' ') += static_cast<char>('0' + rng.Below(3));
    rows += '\n';
  }
  dir.Write({{"filenamelist.txt", "d1\n"}, {"d1", rows}});
  dir.Write(kStaleResults);
  const Snapshot before = ResultsAndTemporaries(dir.path());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0) _exit(127);
    ::alarm(300);
    std::vector<char*> argv{const_cast<char*>(program.path.c_str())};
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.path.c_str(), argv.data());
    _exit(127);
  }
  // The marginal file's temporary is there from the marginal test to the end of the run.
  const fs::path temporary = dir / (std::string(kResultFiles[0]) + ".tmp-" + std::to_string(child));
  bool seen = false;
  for (int wait = 0; wait < 120000 && !seen; ++wait) {
    seen = fs::exists(temporary);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(seen) << "the run never wrote its marginal file";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ResultsAndTemporaries(dir.path()), before);
}

// A read-only result file is refused where the run reaches it, with the console lines of
// the run up to there; so is a directory the run may not write in. Run as user nobody,
// whom permissions bind.
TEST_P(ReplacedResultsTest, ReadOnlyResultsRefusedWhereTheRunReachesThem) {
  const Program& program = GetParam();
  if (!testing_support::CanRunUnprivileged()) GTEST_SKIP() << "root cannot become user nobody here";
  if (const std::string why = testing_support::WhyNobodyCannotRun(program.path); !why.empty()) GTEST_SKIP() << why;
  struct ReadOnly {
    std::string file;  // made read-only; empty for the directory
    LogEnd end;
    std::string error;
  };
  const std::vector<ReadOnly> cases = {
      {kResultFiles[0], LogEnd::kLoaded, "can't create output file MarginalAssociation.txt: Permission denied"},
      {kResultFiles[1], LogEnd::kCounted, "can't create output file AssociationRecords.txt: Permission denied"},
      {kResultFiles[2], LogEnd::kCounted, "can't create output file cputime.txt: Permission denied"},
      {"", LogEnd::kLoaded, "can't create output file MarginalAssociation.txt: Permission denied"},
  };
  for (const ReadOnly& c : cases) {
    SCOPED_TRACE(c.file.empty() ? "read-only directory" : c.file);
    ScratchDir dir;
    dir.Write(testing_support::PlainDataSet());
    dir.Write(kStaleResults);
    OpenToEveryone(dir.path());
    if (c.file.empty()) {
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    } else {
      fs::permissions(dir / c.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    ResourceLimits limits;
    limits.unprivileged = true;
    ExpectRefused(program, dir, {}, limits, c.error, ConsoleLogThrough(testing_support::PlainShape(), c.end));
  }
}

// True when this process may bind-mount a file in a mount namespace of its own.
bool CanBindMount() {
  ScratchDir dir;
  dir.Write({{"a", "a"}, {"b", "b"}});
  const RunResult probe = RunProgram("/usr/bin/unshare", dir.path(), {"-m", "sh", "-c", "mount --bind a b"});
  return probe.exitStatus == 0;
}

// The program under unshare, with `bound` bind-mounted over `over` in its own mount
// namespace: a rename of `over` then fails with EBUSY, as on a file a container mounts.
std::vector<std::string> UnderBindMount(const std::string& bound, const std::string& over, const std::string& path,
                                        const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"-m", "sh", "-c", "mount --bind " + bound + " " + over + " && exec \"$0\" \"$@\"",
                                      path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The last result file cannot be replaced (bind-mounted in place): none is, the previous
// set stays whole, and no temporary or backup is left.
TEST_P(ReplacedResultsTest, ARenameFailingMidwayReplacesNothing) {
  const Program& program = GetParam();
  if (!CanBindMount()) GTEST_SKIP() << "no bind mounts in a mount namespace here";
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write(kStaleResults);
  dir.Write({{"mounted.txt", "the mounted file\n"}});
  const auto before = DirectorySnapshot(dir.path());
  const RunResult result = RunProgram("/usr/bin/unshare", dir.path(),
                                      UnderBindMount("mounted.txt", kResultFiles[2], program.path, program.arguments));
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(SplitLines(result.err).back(), "can't create output file cputime.txt: Device or resource busy");
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReplacedResultsTest, testing::ValuesIn(testing_support::ProgramsUnderTest()),
                         ProgramName);

// The same for the named tables with the specified files: the log, renamed last, is
// mounted; no table and no specified file is replaced.
TEST(ReplacedTables, ARenameFailingMidwayReplacesNoTable) {
#ifdef PAIRSCREEN_MT_BIN
  if (!CanBindMount()) GTEST_SKIP() << "no bind mounts in a mount namespace here";
  for (const bool tableMode : {false, true}) {
    SCOPED_TRACE(tableMode ? "table mode" : "with the specified files");
    ScratchDir dir;
    dir.Write(testing_support::PlainDataSet());
    dir.Write(kStaleResults);
    dir.Write({{"out.pairs.tsv", "stale pairs\n"}, {"out.snps.tsv", "stale snps\n"}, {"out.log", "stale log\n"},
               {"mounted.txt", "the mounted file\n"}});
    const auto before = DirectorySnapshot(dir.path());
    std::vector<std::string> arguments = {"--out", "out", "--threads", "2"};
    if (tableMode) arguments.insert(arguments.end(), {"--partial-threshold", "-1"});
    const RunResult result =
        RunProgram("/usr/bin/unshare", dir.path(), UnderBindMount("mounted.txt", "out.log", PAIRSCREEN_MT_BIN, arguments));
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(SplitLines(result.err).back(), "can't create output file out.log: Device or resource busy");
    EXPECT_EQ(DirectorySnapshot(dir.path()), before);
  }
#else
  GTEST_SKIP() << "pairscreen-mt is not built";
#endif
}

// ---- The command line ----------------------------------------------------------------------------------

TEST(CommandLine, EmptyKernelIsABadCommandLine) {
#ifdef PAIRSCREEN_MT_BIN
  ScratchDir dir;
  dir.Write(testing_support::PlainDataSet());
  dir.Write(kStaleResults);
  const Snapshot before = DirectorySnapshot(dir.path());
  const RunResult result = RunProgram(kMt, dir.path(), {"--kernel="}, {});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("pairscreen-mt: --kernel", 0), 0u) << result.err;
  EXPECT_EQ(testing_support::SplitLines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(DirectorySnapshot(dir.path()), before);
#else
  GTEST_SKIP() << "pairscreen-mt is not built";
#endif
}

// The data sets built once for the suite are removed at its end.
class RemoveSharedDataSets : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    for (const char* prefix : {"pairscreen-changing-", "pairscreen-many-"}) {
      fs::remove_all(fs::temp_directory_path() / (prefix + std::to_string(::getpid())), ignored);
    }
  }
};
const testing::Environment* const kRemoveSharedDataSets =
    testing::AddGlobalTestEnvironment(new RemoveSharedDataSets);

}  // namespace
