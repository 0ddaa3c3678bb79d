// DecodeBedSnp: the bit planes it writes agree with a sample-by-sample reading of the
// .bed codes, for every kernel, any sample count and any set of left-out samples.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/plink/bed_decode.h"
#include "core/internal_error.h"
#include "formats/plink/bed_file.h"
#include "core/genotype_types.h"

namespace pairscreen {
namespace {

using Kernel = void (*)(const std::uint8_t*, const DecodeLayout&, const SnpPlaneTargets&);

struct NamedKernel {
  const char* name;
  Kernel kernel;
};

std::vector<NamedKernel> Kernels() {
  std::vector<NamedKernel> kernels = {{"dispatch", DecodeBedSnp}, {"portable", DecodeBedSnpPortable}};
  if (DecodeBedSnpBmi2Available() && __builtin_cpu_supports("bmi2")) {
    kernels.push_back({"bmi2", DecodeBedSnpBmi2});
  }
  return kernels;
}

// Samples in .fam order with the given groups, numbered within their group.
std::vector<PlinkSample> SamplesOfGroups(const std::vector<std::int32_t>& groups) {
  std::vector<PlinkSample> samples(groups.size());
  std::int32_t next[2] = {0, 0};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    samples[i].fid = std::to_string(i);
    samples[i].iid = samples[i].fid;
    samples[i].group = groups[i];
    if (groups[i] != kLeftOutGroup) samples[i].indexInGroup = next[groups[i]]++;
  }
  return samples;
}

// Six planes with a guard word past each that the decoder must leave alone.
constexpr Word kGuard = 0xA5A5A5A5A5A5A5A5ULL;

struct Planes {
  std::vector<Word> storage[3][2];
  std::int32_t words[2];

  explicit Planes(const std::int32_t (&w)[2]) : words{w[0], w[1]} {
    for (auto& genotype : storage) {
      for (int k = 0; k < 2; ++k) {
        genotype[k].assign(static_cast<std::size_t>(words[k]), 0);
        genotype[k].push_back(kGuard);
      }
    }
  }
  SnpPlaneTargets Targets() {
    SnpPlaneTargets targets;
    for (int g = 0; g < 3; ++g) {
      for (int k = 0; k < 2; ++k) targets.genotype[g][k] = storage[g][k].data();
    }
    return targets;
  }
};

// The straightforward reading: sample i's 2 bits, 0 -> genotype 0, 2 -> 1, 3 -> 2,
// 1 -> missing, set one bit at a time.
Planes ReferenceDecode(const std::vector<std::uint8_t>& bytes, const std::vector<PlinkSample>& samples,
                       const std::int32_t (&words)[2]) {
  Planes planes(words);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PlinkSample& sample = samples[i];
    if (sample.group == kLeftOutGroup) continue;
    const int value = (bytes[i / 4] >> (2 * (i % 4))) & 3;
    const int genotype = value == 0 ? 0 : value == 2 ? 1 : value == 3 ? 2 : -1;
    if (genotype < 0) continue;
    const std::int32_t at = sample.indexInGroup;
    planes.storage[genotype][sample.group][static_cast<std::size_t>(at / 64)] |= Word{1} << (at % 64);
  }
  return planes;
}

void ExpectSamePlanes(const Planes& expected, const Planes& actual, const std::string& where) {
  for (int g = 0; g < 3; ++g) {
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(actual.storage[g][k], expected.storage[g][k]) << where << " genotype " << g << " group " << k;
    }
  }
}

TEST(DecodeBedSnp, AgreesWithASampleBySampleReadingForEverySampleCount) {
  std::mt19937_64 random(20240611);
  for (std::int32_t n = 1; n <= 130; ++n) {
    // Layouts: all samples kept, a few left out, most left out, one group empty.
    for (int trial = 0; trial < 6; ++trial) {
      const double leftOut = trial == 0 ? 0.0 : trial < 3 ? 0.15 : trial == 3 ? 0.8 : 0.3;
      const int onlyGroup = trial == 5 ? static_cast<int>(random() % 2) : -1;
      std::vector<std::int32_t> groups(static_cast<std::size_t>(n));
      for (auto& group : groups) {
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        group = u < leftOut ? kLeftOutGroup : onlyGroup >= 0 ? onlyGroup : static_cast<std::int32_t>(random() % 2);
      }
      const std::vector<PlinkSample> samples = SamplesOfGroups(groups);
      const DecodeLayout layout = MakeDecodeLayout(samples);
      ASSERT_EQ(layout.bytesPerSnp, BedBytesPerSnp(n));
      // Random bytes set padding bits too, which must make no difference.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layout.bytesPerSnp));
      for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
      const Planes expected = ReferenceDecode(bytes, samples, layout.words);
      for (const NamedKernel& kernel : Kernels()) {
        Planes actual(layout.words);
        kernel.kernel(bytes.data(), layout, actual.Targets());
        ExpectSamePlanes(expected, actual,
                         std::string(kernel.name) + " n=" + std::to_string(n) + " trial " + std::to_string(trial));
      }
    }
  }
}

// Five samples, all cases: 0x78 holds (from the low bits) 00, 10, 11, 01, that is
// genotypes 0, 1, 2 and a missing call; the second byte's low bits 11 make sample 4
// genotype 2, and its six padding bits, whatever they are, stand for no sample.
TEST(DecodeBedSnp, MapsEachCodeAndIgnoresPaddingBits) {
  const std::vector<PlinkSample> samples = SamplesOfGroups({0, 0, 0, 0, 0});
  const DecodeLayout layout = MakeDecodeLayout(samples);
  ASSERT_EQ(layout.words[kCaseGroup], 1);
  ASSERT_EQ(layout.words[kControlGroup], 0);
  for (const std::uint8_t secondByte : {0x03, 0xFF, 0x57, 0xAB}) {
    const std::uint8_t bytes[2] = {0x78, secondByte};
    for (const NamedKernel& kernel : Kernels()) {
      Word planes[3] = {0, 0, 0};
      SnpPlaneTargets targets{};
      for (int g = 0; g < 3; ++g) targets.genotype[g][kCaseGroup] = &planes[g];
      kernel.kernel(bytes, layout, targets);
      EXPECT_EQ(planes[0], Word{0b00001}) << kernel.name << " padding " << int{secondByte};
      EXPECT_EQ(planes[1], Word{0b00010}) << kernel.name << " padding " << int{secondByte};
      EXPECT_EQ(planes[2], Word{0b10100}) << kernel.name << " padding " << int{secondByte};
    }
  }
}

TEST(MakeDecodeLayout, RefusesSamplesNotNumberedInFileOrder) {
  std::vector<PlinkSample> samples = SamplesOfGroups({0, 1, 0});
  std::swap(samples[0].indexInGroup, samples[2].indexInGroup);
  EXPECT_THROW(MakeDecodeLayout(samples), InternalError);
}

}  // namespace
}  // namespace pairscreen
