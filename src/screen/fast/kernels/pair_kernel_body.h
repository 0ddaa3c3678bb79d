#pragma once
// The one body of every counting kernel, written against a small vector abstraction
// `Isa` that each kernel translation unit supplies:
//   Vec, Partial, Total           register types
//   kWords                        64-bit words per Vec
//   kChunkVectors                 Vecs a Partial can absorb before it must be widened into
//                                 a Total; 0 when PopAdd already sums into wide lanes
//                                 (then Partial and Total are the same type)
//   kPartners                     partners counted together against one load of a
//   Load(p), And(x, y)            aligned load, bitwise and
//   ZeroPartial(), ZeroTotal()
//   PopAdd(partial, x)            partial += bit count of x, lane-wise
//   Widen(total, partial)         total += partial, in wider lanes
//   StoreCounts(cells, out)       out[c] = horizontal sum of cells[c], c = 0..3
// Isa is declared in an unnamed namespace of its translation unit, so every instantiation
// below has internal linkage and cannot be merged with another instruction set's copy.
// The body deliberately calls no standard library function for the same reason.

#include <cstdint>

#include "screen/fast/kernels/kernel_entries.h"

namespace pairscreen::kernels {

// One step of one vector: the four cells of P partners absorb the ANDs at word w.
template <class Isa, int P, class Acc>
[[gnu::always_inline]] inline void AbsorbVector(const std::uint64_t* a0, const std::uint64_t* a1,
                                                const std::uint64_t* firstPartner0,
                                                std::int64_t strideWords, std::int64_t planeWords,
                                                std::int64_t w, Acc (&acc)[P][4]) {
  using Vec = typename Isa::Vec;
  // a's two planes are loaded once and serve all P partners.
  const Vec x0 = Isa::Load(a0 + w);
  const Vec x1 = Isa::Load(a1 + w);
  for (int p = 0; p < P; ++p) {
    const std::uint64_t* b0 = firstPartner0 + p * strideWords + w;
    const Vec y0 = Isa::Load(b0);
    const Vec y1 = Isa::Load(b0 + planeWords);
    acc[p][0] = Isa::PopAdd(acc[p][0], Isa::And(x0, y0));
    acc[p][1] = Isa::PopAdd(acc[p][1], Isa::And(x0, y1));
    acc[p][2] = Isa::PopAdd(acc[p][2], Isa::And(x1, y0));
    acc[p][3] = Isa::PopAdd(acc[p][3], Isa::And(x1, y1));
  }
}

// Counts one group for P partners: counts[8 * p + c] for c = (0,0), (0,1), (1,0), (1,1),
// over the `words` words from a0 and firstPartner0 on; a plane is planeWords long.
template <class Isa, int P>
[[gnu::always_inline]] inline void CountGroup(const std::uint64_t* a0,
                                              const std::uint64_t* firstPartner0,
                                              std::int64_t strideWords, std::int64_t planeWords,
                                              std::int64_t words, std::int32_t* counts) {
  using Partial = typename Isa::Partial;
  using Total = typename Isa::Total;
  // Genotype 1's plane directly follows genotype 0's plane of the same group.
  const std::uint64_t* a1 = a0 + planeWords;

  Total total[P][4];
  for (int p = 0; p < P; ++p) {
    for (int c = 0; c < 4; ++c) total[p][c] = Isa::ZeroTotal();
  }
  // Padded planes are whole vectors long, so the loops need no tail.
  if constexpr (Isa::kChunkVectors == 0) {
    for (std::int64_t w = 0; w < words; w += Isa::kWords) {
      AbsorbVector<Isa, P>(a0, a1, firstPartner0, strideWords, planeWords, w, total);
    }
  } else {
    // Narrow lanes would overflow on long planes: widen them every kChunkVectors vectors.
    constexpr std::int64_t kChunkWords = std::int64_t{Isa::kChunkVectors} * Isa::kWords;
    for (std::int64_t chunk = 0; chunk < words; chunk += kChunkWords) {
      const std::int64_t chunkEnd = words - chunk > kChunkWords ? chunk + kChunkWords : words;
      Partial partial[P][4];
      for (int p = 0; p < P; ++p) {
        for (int c = 0; c < 4; ++c) partial[p][c] = Isa::ZeroPartial();
      }
      for (std::int64_t w = chunk; w < chunkEnd; w += Isa::kWords) {
        AbsorbVector<Isa, P>(a0, a1, firstPartner0, strideWords, planeWords, w, partial);
      }
      for (int p = 0; p < P; ++p) {
        for (int c = 0; c < 4; ++c) total[p][c] = Isa::Widen(total[p][c], partial[p][c]);
      }
    }
  }
  for (int p = 0; p < P; ++p) Isa::StoreCounts(total[p], counts + 8 * p);
}

// Both groups of P consecutive partners starting at block firstPartner.
template <class Isa, int P>
[[gnu::always_inline]] inline void CountPartners(const TileGeometry& g,
                                                 const std::uint64_t* firstPartner,
                                                 std::int32_t* counts) {
  const std::int64_t caseOffset = g.caseRange.begin;
  CountGroup<Isa, P>(g.aBlock + caseOffset, firstPartner + caseOffset, g.strideWords, g.caseWords,
                     g.caseRange.end - g.caseRange.begin, counts);
  const std::int64_t controlOffset = 2 * g.caseWords + g.controlRange.begin;
  CountGroup<Isa, P>(g.aBlock + controlOffset, firstPartner + controlOffset, g.strideWords,
                     g.controlWords, g.controlRange.end - g.controlRange.begin, counts + 4);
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

// ---- Missing calls: three planes per group ----------------------------------------------
// With missing calls a SNP's block holds genotypes 0, 1 and 2 of each group (a sample in
// none of them has no call), so every one of a pair's nine cells per group is counted:
// none can be derived from per-SNP counts. Cell (i, j) of a group goes to slot 3i + j of
// twelve; the last three slots are written as 0.

template <class Isa, int P, class Acc>
[[gnu::always_inline]] inline void AbsorbVector3(const std::uint64_t* a0, const std::uint64_t* firstPartner0,
                                                 std::int64_t strideWords, std::int64_t planeWords,
                                                 std::int64_t w, Acc (&acc)[P][3][4]) {
  using Vec = typename Isa::Vec;
  const Vec x[3] = {Isa::Load(a0 + w), Isa::Load(a0 + planeWords + w), Isa::Load(a0 + 2 * planeWords + w)};
  for (int p = 0; p < P; ++p) {
    const std::uint64_t* b0 = firstPartner0 + p * strideWords + w;
    const Vec y[3] = {Isa::Load(b0), Isa::Load(b0 + planeWords), Isa::Load(b0 + 2 * planeWords)};
    for (int c = 0; c < 9; ++c) {
      acc[p][c / 4][c % 4] = Isa::PopAdd(acc[p][c / 4][c % 4], Isa::And(x[c / 3], y[c % 3]));
    }
  }
}

template <class Isa, int P>
[[gnu::always_inline]] inline void CountGroup3(const std::uint64_t* a0, const std::uint64_t* firstPartner0,
                                               std::int64_t strideWords, std::int64_t planeWords,
                                               std::int64_t words, std::int32_t* counts) {
  using Partial = typename Isa::Partial;
  using Total = typename Isa::Total;
  Total total[P][3][4];
  for (int p = 0; p < P; ++p) {
    for (int q = 0; q < 3; ++q) {
      for (int c = 0; c < 4; ++c) total[p][q][c] = Isa::ZeroTotal();
    }
  }
  if constexpr (Isa::kChunkVectors == 0) {
    for (std::int64_t w = 0; w < words; w += Isa::kWords) {
      AbsorbVector3<Isa, P>(a0, firstPartner0, strideWords, planeWords, w, total);
    }
  } else {
    constexpr std::int64_t kChunkWords = std::int64_t{Isa::kChunkVectors} * Isa::kWords;
    for (std::int64_t chunk = 0; chunk < words; chunk += kChunkWords) {
      const std::int64_t chunkEnd = words - chunk > kChunkWords ? chunk + kChunkWords : words;
      Partial partial[P][3][4];
      for (int p = 0; p < P; ++p) {
        for (int q = 0; q < 3; ++q) {
          for (int c = 0; c < 4; ++c) partial[p][q][c] = Isa::ZeroPartial();
        }
      }
      for (std::int64_t w = chunk; w < chunkEnd; w += Isa::kWords) {
        AbsorbVector3<Isa, P>(a0, firstPartner0, strideWords, planeWords, w, partial);
      }
      for (int p = 0; p < P; ++p) {
        for (int q = 0; q < 3; ++q) {
          for (int c = 0; c < 4; ++c) total[p][q][c] = Isa::Widen(total[p][q][c], partial[p][q][c]);
        }
      }
    }
  }
  for (int p = 0; p < P; ++p) {
    for (int q = 0; q < 3; ++q) Isa::StoreCounts(total[p][q], counts + 24 * p + 4 * q);
  }
}

// Both groups of P partners: counts[24 p + 12 k + 3 i + j] is cell (i, j) of group k.
template <class Isa, int P>
[[gnu::always_inline]] inline void CountPartners3(const TileGeometry& g, const std::uint64_t* firstPartner,
                                                  std::int32_t* counts) {
  const std::int64_t caseOffset = g.caseRange.begin;
  CountGroup3<Isa, P>(g.aBlock + caseOffset, firstPartner + caseOffset, g.strideWords, g.caseWords,
                      g.caseRange.end - g.caseRange.begin, counts);
  const std::int64_t controlOffset = 3 * g.caseWords + g.controlRange.begin;
  CountGroup3<Isa, P>(g.aBlock + controlOffset, firstPartner + controlOffset, g.strideWords, g.controlWords,
                      g.controlRange.end - g.controlRange.begin, counts + 12);
}

// Fewer partners per load of a than the two-plane body: nine cells per partner and group
// must stay in registers.
template <class Isa>
inline void CountTile3(const TileGeometry& g, std::int32_t partners, std::int32_t* counts) {
  constexpr int kPartners = Isa::kPartners >= 4 ? 2 : 1;
  std::int32_t b = 0;
  for (; b + kPartners <= partners; b += kPartners) {
    CountPartners3<Isa, kPartners>(g, g.firstPartnerBlock + b * g.strideWords, counts + 24 * b);
  }
  for (; b < partners; ++b) {
    CountPartners3<Isa, 1>(g, g.firstPartnerBlock + b * g.strideWords, counts + 24 * b);
  }
}

}  // namespace pairscreen::kernels
