#pragma once
// The literal count tables: every SNP's GenotypeCounts record and one pair's PairTable,
// from the literal planes.

#include <cstdint>

#include "store/genotype_planes.h"

namespace pairscreen {

void FillGenotypeCounts(const GenotypePlanes& planes, std::int32_t p, std::int32_t nLongIntcase,
                        std::int32_t nLongIntctrl, std::int32_t* genotypeCounts);

void FillPairTable(const GenotypePlanes& planes, std::int32_t nLongIntcase,
                   std::int32_t nLongIntctrl, std::int32_t* table, std::int32_t first,
                   std::int32_t second, const std::int32_t* genotypeCounts);

}  // namespace pairscreen
