#pragma once
// The .bed member of a fileset: the magic bytes 6c 1b 01 (SNP-major), then for each SNP
// its samples' genotypes, 2 bits a sample, 4 samples a byte, lowest bits first, each SNP
// padded to a whole byte.

#include <cstdint>
#include <string>

#include "formats/plink/input_text.h"

namespace pairscreen {

constexpr std::int64_t kBedHeaderBytes = 3;

// ceil(samples / 4): the bytes of one SNP.
constexpr std::int64_t BedBytesPerSnp(std::int64_t samples) { return (samples + 3) / 4; }

// Reads SNPs of a checked .bed with pread, so that several threads can read through one
// reader at once, and so that a file cut short while it is read gives an error rather
// than the SIGBUS of a mapping.
class BedReader {
 public:
  // Opens path and checks its magic bytes and that its size is exactly
  // 3 + snps x bytesPerSnp; throws RunError "PATH: ..." otherwise.
  BedReader(const std::string& path, std::int64_t snps, std::int64_t bytesPerSnp);

  // Reads SNPs [first, end) into buffer, which holds (end - first) x bytesPerSnp()
  // bytes. Throws RunError when the read fails or the file no longer has the size,
  // modification time and identity it had when opened.
  void ReadSnps(std::int64_t first, std::int64_t end, std::uint8_t* buffer) const;
  // Throws RunError unless the file still has the stamp it had when opened.
  void CheckUnchanged() const;
  // Throws RunError "PATH: the file changed while the run read it" unless the file had
  // stamp when opened (the stamp of an earlier opening).
  void Expect(const FileStamp& stamp) const;
  const FileStamp& stamp() const { return stamp_; }

  std::int64_t snps() const { return snps_; }
  std::int64_t bytesPerSnp() const { return bytesPerSnp_; }
  const std::string& path() const { return path_; }

 private:
  void CheckSizeUnchanged() const;

  std::string path_;
  FileStamp stamp_;  // before file_: opening the file sets it
  FileDescriptor file_;
  std::int64_t snps_;
  std::int64_t bytesPerSnp_;
  std::int64_t expectedSize_;
};

}  // namespace pairscreen
