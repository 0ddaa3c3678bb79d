/*
 * Gives each plane a zeroed heap block of its own and frees them all together; the struct holds
 * bare pointers, so each creation needs a matching release.
 */
#include <cstdlib>
#include <new>

#include "store/genotype_planes.h"

namespace pairscreen {

void CreateGenotypePlanes(GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                          std::int32_t nLongIntctrl) {
  planes.p = p;
  planes.nLongIntcase = nLongIntcase;
  planes.nLongIntctrl = nLongIntctrl;
  // This forgets the pointers without freeing them, so planes already held must be released first.
  planes.plane.clear();
  if (p <= 0) return;
  // Null entries let the release after a failed allocation walk a half-filled list, since free
  // ignores null.
  planes.plane.assign(static_cast<std::size_t>(6) * p, nullptr);
  const std::int32_t words[2] = {nLongIntcase, nLongIntctrl};
  for (std::size_t j = 0; j < static_cast<std::size_t>(3) * p; ++j) {
    for (int k = 0; k < 2; ++k) {
      // calloc(0) may give a null pointer; one spare word keeps every plane a real block.
      void* block = std::calloc(static_cast<std::size_t>(words[k]) + 1, sizeof(Word));
      if (block == nullptr) {
        ReleaseGenotypePlanes(planes);
        throw std::bad_alloc();
      }
      planes.plane[2 * j + k] = static_cast<Word*>(block);
    }
  }
}

void ReleaseGenotypePlanes(GenotypePlanes& planes) {
  for (Word* plane : planes.plane) std::free(plane);
  planes.plane.clear();
  planes.plane.shrink_to_fit();
}

}  // namespace pairscreen
