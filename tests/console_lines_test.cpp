// The console log's lines as text: each kind of line rendered once, handed to a sink;
// the shard's log keeps the reading lines only; a broken invariant of a store says it is
// a defect of the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/internal_error.h"
#include "report/console_log.h"
#include "screen/record_rule.h"
#include "store/subset_store.h"

namespace {

using pairscreen::ConsoleLine;
using pairscreen::ConsoleRunLog;
using pairscreen::ConsoleStream;
using pairscreen::KeptLines;

// Every kind of line once, in the order a run logs them, with a notice among them.
void LogOneOfEach(ConsoleRunLog& log) {
  // The calls run in the order of kReadingLines and then kScreenLines, and the tests compare whole
  // vectors, so a call moved or added here needs the same change in those lists.
  log.StartLoading();
  log.ScanningFile(1, "a.txt");
  log.SampleRows(40);
  log.FileSnps(1, 7);
  log.ScanSeconds(3);
  log.TotalSnps(7);
  log.FirstDataFile("a.txt");
  log.Census(40, 25, 15);
  log.PlaneWords(1, 1);
  log.Notice("2 samples left out");
  log.LoadingFile(1, "a.txt");
  log.LoadSeconds(0);
  log.Thresholds(pairscreen::RecordRule{});
  // Two hundred rows must give exactly two progress lines, for 100 and 200; the other 198 calls
  // print nothing.
  for (std::int32_t a = 0; a < 200; ++a) log.RowScreened(a);
  log.AssociationCount(12);
  log.ScreenSeconds(5);
}

// What the reading part of LogOneOfEach must render, trailing spaces included. The notice differs
// from its neighbours by its stream as well as its text, and the two thresholds come from a
// default RecordRule, so a changed default shows up here.
const std::vector<ConsoleLine> kReadingLines = {
    {ConsoleStream::kOutput, "start loading ..."},
    {ConsoleStream::kOutput, "start getting data size of file 1: a.txt"},
    {ConsoleStream::kOutput, "n = 40"},
    {ConsoleStream::kOutput, "DataSize 1-th file: p[1] = 7 "},
    {ConsoleStream::kOutput, "cputime for getting data size: 3 seconds."},
    {ConsoleStream::kOutput, "p = 7"},
    {ConsoleStream::kOutput, "a.txt"},
    {ConsoleStream::kOutput, "total sample: 40 (ncase = 25; nctrl = 15)."},
    {ConsoleStream::kOutput, "nLongIntcase = 1; nLongIntctrl = 1."},
    {ConsoleStream::kNotice, "2 samples left out"},
    {ConsoleStream::kOutput, "Loading data in file 1: a.txt"},
    {ConsoleStream::kOutput, "cputime for loading data: 0 seconds"},
    {ConsoleStream::kOutput, "The chisquare threshold of partial association:  40.0"},
    {ConsoleStream::kOutput, "The chisquare threshold of full association:  60.0"},
};

// Kept apart from kReadingLines because a log limited to kReading must drop exactly these.
const std::vector<ConsoleLine> kScreenLines = {
    {ConsoleStream::kOutput, "have processed 100 SNPs."},
    {ConsoleStream::kOutput, "have processed 200 SNPs."},
    {ConsoleStream::kOutput, "AssociationCount = 12 "},
    {ConsoleStream::kOutput, "cputime: 5"},
};

TEST(ConsoleLines, RendersEveryKindOfLineAsTheRunPrintsIt) {
  KeptLines kept;
  ConsoleRunLog log(kept);
  LogOneOfEach(log);
  // Joining the two lists gives the full log because LogOneOfEach makes its first RowScreened call
  // after the last reading line.
  std::vector<ConsoleLine> expected = kReadingLines;
  expected.insert(expected.end(), kScreenLines.begin(), kScreenLines.end());
  EXPECT_EQ(kept.lines(), expected);
}

TEST(ConsoleLines, ReadingLogKeepsNoScreenLineAndTeeGivesBothSinksTheSame) {
  KeptLines first, second;
  pairscreen::TeeLines tee(first, second);
  // The log is given every kind of line but may pass on the reading ones only; the tee then has to
  // deliver them to both sinks in the same order.
  ConsoleRunLog log(tee, ConsoleRunLog::Lines::kReading);
  LogOneOfEach(log);
  EXPECT_EQ(first.lines(), kReadingLines);
  EXPECT_EQ(second.lines(), kReadingLines);
}

TEST(InternalError, OfASubsetStoreSaysItIsADefect) {
  // SNP 2 belongs to the store's set and 7 does not, so the unknown second SNP must be what makes
  // CountPairTable throw.
  pairscreen::SubsetStore store(10, {{2, 4}}, 3, 3);
  std::int32_t table[18];
  try {
    store.CountPairTable(2, 7, table);
    FAIL() << "a SNP the store does not hold was counted";
  } catch (const pairscreen::InternalError& error) {
    // Only the phrase is required, so the rest of the message may change freely; an exception of
    // another type is not caught here and fails the test.
    EXPECT_NE(std::string(error.what()).find("a defect of the program"), std::string::npos) << error.what();
  }
}

}  // namespace
