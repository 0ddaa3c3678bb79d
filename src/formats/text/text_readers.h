#pragma once
// The two readers of the text format. The streaming reader takes one file at a time,
// line by line, and stores one row at a time: the literal reader. The parallel reader
// reads the data files through one bounded window (parallel_reader.h) and parses chunks
// of lines on several threads. Both follow the same rules (text_rules.h), so both fail
// alike, after the same console lines.

#include <memory>
#include <string>

#include "formats/dataset.h"
#include "formats/text/text_input.h"

namespace pairscreen {

class StreamingTextReader final : public DatasetReader {
 public:
  // Opens the list; throws "can't open input file NAME" when it cannot be opened.
  explicit StreamingTextReader(std::string listName = kFileListName);
  Dataset ReadShape(RunLog& log) override;
  void Load(GenotypeSink& sink, RunLog& log) override;

 private:
  FileListStream list_;
  DataSize dataSize_;
  SampleCensus census_;
};

class ParallelTextReader final : public DatasetReader {
 public:
  ParallelTextReader(int threads, std::string listName = kFileListName);
  Dataset ReadShape(RunLog& log) override;
  void Load(GenotypeSink& sink, RunLog& log) override;

 private:
  int threads_;
  FileListStream list_;
  DataSize dataSize_;
  SampleCensus census_;
};

// The Dataset of a scanned and counted text data set.
Dataset TextDataset(const DataSize& dataSize, std::int32_t p, const SampleCensus& census);

}  // namespace pairscreen
