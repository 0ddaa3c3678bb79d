#pragma once
// The one body of every counting kernel, written against a small vector abstraction
// `Isa` that each kernel translation unit supplies:
//   Vec, Partial, Total           register types
//   kWords                        64-bit words per Vec
//   kChunkVectors                 Vecs a Partial can absorb before it must be widened
//   kPartners                     partners counted together against one load of a
//   Load(p), And(x, y)            aligned load, bitwise and
//   ZeroPartial(), ZeroTotal()
//   PopAdd(partial, x)            partial += bit count of x, lane-wise
//   Widen(total, partial)         total += partial, in wider lanes
//   Sum(total)                    horizontal sum
// Isa is declared in an unnamed namespace of its translation unit, so every instantiation
// below has internal linkage and cannot be merged with another instruction set's copy.
// The body deliberately calls no standard library function for the same reason.

#include <cstdint>

#include "engine/kernels/kernel_entries.h"

namespace pairscreen::kernels {

// Counts one group for P partners: counts[8 * p + c] for c = (0,0), (0,1), (1,0), (1,1).
template <class Isa, int P>
[[gnu::always_inline]] inline void CountGroup(const std::uint64_t* a0,
                                              const std::uint64_t* firstPartner0,
                                              std::int64_t strideWords, std::int64_t words,
                                              std::int32_t* counts) {
  using Vec = typename Isa::Vec;
  using Partial = typename Isa::Partial;
  using Total = typename Isa::Total;
  // Genotype 1's plane directly follows genotype 0's plane of the same group.
  const std::uint64_t* a1 = a0 + words;
  constexpr std::int64_t kChunkWords = std::int64_t{Isa::kChunkVectors} * Isa::kWords;

  Total total[P][4];
  for (int p = 0; p < P; ++p) {
    for (int c = 0; c < 4; ++c) total[p][c] = Isa::ZeroTotal();
  }
  // Padded planes are whole vectors long, so the loops need no tail.
  std::int64_t w = 0;
  while (w < words) {
    const std::int64_t chunkEnd = words - w > kChunkWords ? w + kChunkWords : words;
    Partial partial[P][4];
    for (int p = 0; p < P; ++p) {
      for (int c = 0; c < 4; ++c) partial[p][c] = Isa::ZeroPartial();
    }
    for (; w < chunkEnd; w += Isa::kWords) {
      // a's two planes are loaded once and serve all P partners.
      const Vec x0 = Isa::Load(a0 + w);
      const Vec x1 = Isa::Load(a1 + w);
      for (int p = 0; p < P; ++p) {
        const std::uint64_t* b0 = firstPartner0 + p * strideWords + w;
        const Vec y0 = Isa::Load(b0);
        const Vec y1 = Isa::Load(b0 + words);
        partial[p][0] = Isa::PopAdd(partial[p][0], Isa::And(x0, y0));
        partial[p][1] = Isa::PopAdd(partial[p][1], Isa::And(x0, y1));
        partial[p][2] = Isa::PopAdd(partial[p][2], Isa::And(x1, y0));
        partial[p][3] = Isa::PopAdd(partial[p][3], Isa::And(x1, y1));
      }
    }
    for (int p = 0; p < P; ++p) {
      for (int c = 0; c < 4; ++c) total[p][c] = Isa::Widen(total[p][c], partial[p][c]);
    }
  }
  for (int p = 0; p < P; ++p) {
    for (int c = 0; c < 4; ++c) counts[8 * p + c] = static_cast<std::int32_t>(Isa::Sum(total[p][c]));
  }
}

// Both groups of P consecutive partners starting at block firstPartner.
template <class Isa, int P>
[[gnu::always_inline]] inline void CountPartners(const TileGeometry& g,
                                                 const std::uint64_t* firstPartner,
                                                 std::int32_t* counts) {
  CountGroup<Isa, P>(g.aBlock, firstPartner, g.strideWords, g.caseWords, counts);
  const std::int64_t controlOffset = 2 * g.caseWords;
  CountGroup<Isa, P>(g.aBlock + controlOffset, firstPartner + controlOffset, g.strideWords,
                     g.controlWords, counts + 4);
}

// The whole tile: groups of Isa::kPartners, then the remaining partners one by one.
template <class Isa>
inline void CountTile(const TileGeometry& g, std::int32_t partners, std::int32_t* counts) {
  constexpr int kPartners = Isa::kPartners;
  std::int32_t b = 0;
  for (; b + kPartners <= partners; b += kPartners) {
    CountPartners<Isa, kPartners>(g, g.firstPartnerBlock + b * g.strideWords, counts + 8 * b);
  }
  for (; b < partners; ++b) {
    CountPartners<Isa, 1>(g, g.firstPartnerBlock + b * g.strideWords, counts + 8 * b);
  }
}

}  // namespace pairscreen::kernels
