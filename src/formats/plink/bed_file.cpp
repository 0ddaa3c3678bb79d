/*
 * Opens a .bed, proves that its header and size fit the marker and sample counts, then serves
 * ranges of SNPs by position. The stamp taken at opening is the reference for later checks: each
 * range read compares the file with it afterwards, and Expect compares it with the stamp of
 * another opening. Reads carry their own offset and change no member, so threads can share a
 * reader.
 */
#include "formats/plink/bed_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/internal_error.h"
#include "core/run_error.h"

namespace pairscreen {

namespace {

constexpr std::uint8_t kMagic0 = 0x6c;
constexpr std::uint8_t kMagic1 = 0x1b;
constexpr std::uint8_t kSnpMajor = 0x01;
constexpr std::uint8_t kSampleMajor = 0x00;

// Reads exactly size bytes at offset; returns the count read when the file ends first.
std::int64_t ReadAt(const FileDescriptor& file, const std::string& path, std::uint8_t* buffer,
                    std::int64_t size, std::int64_t offset) {
  std::int64_t done = 0;
  // pread may return fewer bytes than asked for, so the loop goes on from what it has; a signal
  // that interrupts it only causes a retry.
  while (done < size) {
    const ssize_t got = ::pread(file.get(), buffer + done, static_cast<std::size_t>(size - done),
                                static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(path, std::string("read error: ") + std::strerror(errno));
    }
    done += got;
  }
  return done;
}

void CheckMagic(const FileDescriptor& file, const std::string& path) {
  std::uint8_t magic[kBedHeaderBytes] = {};
  // A file shorter than the header leaves got below 3, which rules out both accepted forms and
  // ends in the last error.
  const std::int64_t got = ReadAt(file, path, magic, kBedHeaderBytes, 0);
  const bool plinkPrefix = got >= 2 && magic[0] == kMagic0 && magic[1] == kMagic1;
  if (plinkPrefix && got == kBedHeaderBytes && magic[2] == kSnpMajor) return;
  if (plinkPrefix && got == kBedHeaderBytes && magic[2] == kSampleMajor) {
    ThrowFileError(path, "sample-major .bed file (starts 6c 1b 00); only SNP-major files "
                         "(6c 1b 01) can be read");
  }
  ThrowFileError(path, "not a PLINK 1 SNP-major .bed file: it does not start with the bytes 6c 1b 01");
}

FileDescriptor OpenBed(const std::string& path, FileStamp& stamp) {
  return FileDescriptor(OpenRegularFile(path, stamp, PlinkFileNaming()));
}

}  // namespace

// Members are initialized in declaration order, so stamp_ exists before OpenBed fills it. With 10
// SNPs of 2 bytes the expected size is 23.
BedReader::BedReader(const std::string& path, std::int64_t snps, std::int64_t bytesPerSnp)
    : path_(path),
      stamp_(),
      file_(OpenBed(path, stamp_)),
      snps_(snps),
      bytesPerSnp_(bytesPerSnp),
      expectedSize_(kBedHeaderBytes + snps * bytesPerSnp) {
  CheckMagic(file_, path_);
  const std::int64_t size = stamp_.size;
  // An exact match is required, since a .bed made for other .bim or .fam counts would have its
  // genotypes read at the wrong places.
  if (size != expectedSize_) {
    ThrowFileError(path_, "size is " + std::to_string(size) + " bytes, expected " +
                              std::to_string(expectedSize_) + " (3 + " + std::to_string(snps) +
                              " SNPs x " + std::to_string(bytesPerSnp) + " bytes) for the .bim and .fam");
  }
}

// The text reader's line for any change: size, modification time (a rewrite of the same
// size) or identity.
void BedReader::CheckSizeUnchanged() const {
  if (FileSize(file_, path_) != expectedSize_ || !StillStamped(file_.get(), stamp_)) {
    ThrowFileChanged(path_, PlinkFileNaming());
  }
}

void BedReader::CheckUnchanged() const { CheckSizeUnchanged(); }

void BedReader::Expect(const FileStamp& stamp) const {
  if (!(stamp_ == stamp)) ThrowFileChanged(path_, PlinkFileNaming());
}

void BedReader::ReadSnps(std::int64_t first, std::int64_t end, std::uint8_t* buffer) const {
  // An empty range is allowed: it reads nothing but still checks the stamp.
  if (first < 0 || first > end || end > snps_) {
    throw InternalError("BedReader::ReadSnps: SNPs [" + std::to_string(first) + ", " +
                            std::to_string(end) + ") outside [0, " + std::to_string(snps_) + ")");
  }
  const std::int64_t size = (end - first) * bytesPerSnp_;
  // With 2 bytes a SNP, SNPs [4, 7) are the 6 bytes at offset 11.
  const std::int64_t offset = kBedHeaderBytes + first * bytesPerSnp_;
  const std::int64_t got = ReadAt(file_, path_, buffer, size, offset);
  // A short read and a file that shrank and grew back are both caught by the size.
  CheckSizeUnchanged();
  // Reached only when the file still matches its stamp, so a changed file is reported as changed
  // rather than as ended early.
  if (got != size) {
    ThrowFileError(path_, "ended early: read " + std::to_string(got) + " of " + std::to_string(size) +
                              " bytes at offset " + std::to_string(offset));
  }
}

}  // namespace pairscreen
