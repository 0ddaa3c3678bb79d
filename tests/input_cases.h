#pragma once
// The table of input that breaks the data format, run against every program by
// bad_input_test and compared program against program by differential_test, and the
// table of unusual input that every program accepts.
//
// Every rejected case ends with exit status 1, exactly one error line naming the file
// (and line) of the first fault, a console log that stops right where the fault is found,
// and no file of the working directory created, changed or removed.

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "console_log.h"
#include "test_support.h"

namespace testing_support {

struct RejectedInput {
  std::string name;
  // Writes the input files (the list included) into an empty working directory.
  std::function<void(const std::filesystem::path&)> build;
  // The data set's shape as the log reports it, and the whole error line without its line
  // feed, read from the built directory where they depend on generated data.
  std::function<ConsoleShape(const std::filesystem::path&)> shape;
  std::function<std::string(const std::filesystem::path&)> error;
  // The last console line printed before the error line.
  LogEnd end = LogEnd::kNothing;
  int endFile = 0;
  // A data file that is present for the data size scan and gone when the loader opens it
  // (see VanishingFile); empty for none.
  std::string vanishingFile;
  // pairscreen-mt's error line where it differs from the reference's (no input at all:
  // it names its input options); empty when the same.
  std::string mtError;
};

// pairscreen-mt's line for a working directory without filenamelist.txt and no --bfile.
extern const char* const kMtNoInputLine;
std::vector<RejectedInput> RejectedInputs();
void PrintTo(const RejectedInput& c, std::ostream* out);

struct AcceptedInput {
  std::string name;
  Files files;  // every file of the working directory, the list included
  ConsoleShape shape;
  Files sameResultsAs;  // a plainly written data set of the same samples
};
std::vector<AcceptedInput> AcceptedInputs();
void PrintTo(const AcceptedInput& c, std::ostream* out);

// The small well-formed data set most cases alter (4 samples, 3 + 2 SNPs), and its shape.
Files PlainDataSet();
ConsoleShape PlainShape();

// Makes the file `name` in `dir` disappear from the directory as soon as a program has
// opened it once (watched with inotify): the data size scan reads the file, the loader,
// which opens it again, finds it missing.
class VanishingFile {
 public:
  VanishingFile(const std::filesystem::path& dir, const std::string& name);
  ~VanishingFile();
  VanishingFile(const VanishingFile&) = delete;
  VanishingFile& operator=(const VanishingFile&) = delete;

  // Called once the program has ended: true when it opened the file a second time, which
  // it could only do before the file left, so the run proves nothing and must be repeated.
  bool raced();

 private:
  void Watch();
  void StopWatching();
  int PendingOpenings();
  std::atomic<int> openings_{0};

  std::filesystem::path path_;
  int watch_ = -1;  // inotify descriptor
  int stop_ = -1;   // eventfd that ends the watch
  std::thread watcher_;
};

}  // namespace testing_support
