// The kernel with BMI2: one bit-extract per plane and group for 32 samples. Built with
// -mbmi2 -mpopcnt on x86-64; elsewhere it is never picked.

#include "formats/plink/bed_decode.h"


#if defined(__BMI2__)
#include <immintrin.h>

#include "core/internal_error.h"
#include "formats/plink/bed_decode_body.h"
#endif

namespace pairscreen {

#if defined(__BMI2__)

namespace {

struct BitExtractExtractor {
  // The three genotype planes of 32 samples, one bit at each sample's even position.
  struct Planes {
    Word genotype[3];
  };
  static Planes Prepare(Word word) {
    using bed_decode_body::kEvenBits;
    const Word low = word;
    const Word high = word >> 1;
    return Planes{{~(low | high) & kEvenBits, high & ~low & kEvenBits, high & low & kEvenBits}};
  }
  static int Extract(const Planes& planes, Word mask, Word (&bits)[3]) {
    for (int g = 0; g < 3; ++g) bits[g] = _pext_u64(planes.genotype[g], mask);
    return static_cast<int>(_mm_popcnt_u64(mask));
  }
};

}  // namespace

bool DecodeBedSnpBmi2Available() { return true; }

void DecodeBedSnpBmi2Words(const std::uint8_t* bytes, std::int64_t bytesPerSnp, const DecodeChunk* chunks,
                           const SnpPlaneTargets& out) {
  bed_decode_body::DecodeSnp<BitExtractExtractor>(bytes, bytesPerSnp, chunks, out);
}

#else

bool DecodeBedSnpBmi2Available() { return false; }

void DecodeBedSnpBmi2Words(const std::uint8_t*, std::int64_t, const DecodeChunk*, const SnpPlaneTargets&) {
  throw InternalError("DecodeBedSnpBmi2: not built for this processor");
}

#endif

}  // namespace pairscreen
