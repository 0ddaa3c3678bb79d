#pragma once
// What the fuzz targets share: a private scratch directory to run in, the data files
// decoded from the fuzz input, and whole-file reads and writes.
//
// The input bytes are cut at their first 0xFF bytes into up to kMaxDataFiles data files,
// data1, data2, ..., which filenamelist.txt names in order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairscreen::fuzz {

constexpr std::size_t kMaxDataFiles = 3;

// The pair screen is quadratic in the SNP count by design; a long first line would make
// a single input run for seconds without finding anything new, so inputs whose data
// files hold more than this many first-line tokens in all are skipped.
constexpr std::int64_t kMaxFirstLineTokens = 300;

inline const char* const kResultFiles[] = {"MarginalAssociation.txt", "AssociationRecords.txt", "cputime.txt"};

// Prints what went wrong and traps, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

// Moves into a new directory under /tmp for good (removed at exit) and silences standard
// output. Relative path arguments of libFuzzer are made absolute first, and crash
// artifacts go to the start directory unless -artifact_prefix says otherwise; the
// program's own path stays as given, so -jobs and -fork need it absolute. Call it from
// LLVMFuzzerInitialize.
void EnterScratchDirectory(int* argc, char*** argv);

void WriteWholeFile(const std::string& name, std::string_view content);
std::optional<std::string> ReadWholeFile(const std::string& name);
void RemoveResultFiles();

// Whitespace-separated tokens, as the data format defines them.
std::vector<std::string_view> Tokens(std::string_view line);

// The data files the input bytes decode to.
std::vector<std::string_view> CutIntoDataFiles(std::string_view bytes);

// Whether the data files are small enough to be worth a run (see kMaxFirstLineTokens).
bool SmallEnough(const std::vector<std::string_view>& files);

// Writes data1 .. dataN and a filenamelist.txt naming them; returns their names.
std::vector<std::string> WriteDataFiles(const std::vector<std::string_view>& files);

// Writes filenamelist.txt naming the files, one a line.
void WriteFileList(const std::vector<std::string>& names);

}  // namespace pairscreen::fuzz
