/*
 * Builds the per-fileset layout that says which 2-bit slots of a SNP's bytes belong to cases and
 * which to controls, and sends each SNP to a kernel chosen for the processor. The layout is made
 * once from the sample list and then only read by the kernels.
 */
#include "formats/plink/bed_decode.h"

#include <string>

#include "core/internal_error.h"
#include "formats/plink/bed_file.h"

namespace pairscreen {

namespace {

using DecodeKernel = void (*)(const std::uint8_t*, const DecodeLayout&, const SnpPlaneTargets&);

// The bit-extract instruction is microcoded and slow on the first two Zen generations,
// where walking the mask bits is faster.
bool HasFastBitExtract() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("bmi2")) return false;
  return !(__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2"));
#else
  return false;
#endif
}

DecodeKernel ChooseKernel() {
  // Both tests are needed: the first tells whether the BMI2 kernel was built in, the second
  // whether this processor runs it well.
  if (DecodeBedSnpBmi2Available() && HasFastBitExtract()) return DecodeBedSnpBmi2;
  return DecodeBedSnpPortable;
}

std::int32_t WordsFor(std::int32_t samples) { return (samples + 63) / 64; }

}  // namespace

void DecodeBedSnpBmi2(const std::uint8_t* bytes, const DecodeLayout& layout, const SnpPlaneTargets& out) {
  DecodeBedSnpBmi2Words(bytes, layout.bytesPerSnp, layout.chunks.data(), out);
}

DecodeLayout MakeDecodeLayout(const std::vector<PlinkSample>& samples) {
  DecodeLayout layout;
  layout.samples = static_cast<std::int64_t>(samples.size());
  layout.bytesPerSnp = BedBytesPerSnp(layout.samples);
  layout.chunks.assign(static_cast<std::size_t>((layout.bytesPerSnp + 7) / 8), DecodeChunk{{0, 0}});
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PlinkSample& sample = samples[i];
    // A left-out sample sets no mask bit but still uses up its slot i.
    if (sample.group == kLeftOutGroup) continue;
    if (sample.group != kCaseGroup && sample.group != kControlGroup) {
      throw InternalError("MakeDecodeLayout: sample " + std::to_string(i) + " has group " +
                                  std::to_string(sample.group));
    }
    std::int32_t& count = layout.count[sample.group];
    // Kernels pack selected samples in file order, so a sample's output bit is its rank; a gap or
    // repeat in indexInGroup would mislabel genotypes.
    if (sample.indexInGroup != count) {
      throw InternalError("MakeDecodeLayout: sample " + std::to_string(i) +
                                  " is not next in its group");
    }
    ++count;
    // Sample 37 sets bit 10 of chunk 1.
    layout.chunks[i / 32].groupMask[sample.group] |= Word{1} << (2 * (i % 32));
  }
  for (int k = 0; k < 2; ++k) layout.words[k] = WordsFor(layout.count[k]);
  const int usedSlots = static_cast<int>(layout.samples % 4);
  // With 5 samples the last byte uses one slot, giving 0xFC.
  if (usedSlots != 0) layout.paddingBits = static_cast<std::uint8_t>(0xFFu << (2 * usedSlots));
  return layout;
}

void DecodeBedSnp(const std::uint8_t* bytes, const DecodeLayout& layout, const SnpPlaneTargets& out) {
  // Chosen on the first call and kept for the rest of the run.
  static const DecodeKernel kernel = ChooseKernel();
  kernel(bytes, layout, out);
}

}  // namespace pairscreen
