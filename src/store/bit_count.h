#pragma once
// Bit counting over words and planes, as the literal store counts.

#include <cstdint>

#include "core/genotype_types.h"

namespace pairscreen {

void BuildPopCountTable();
std::int32_t BitCountSwar(Word x);
std::int32_t BitCountByTable(Word x);
std::int32_t PlaneBitCount(const Word* words, std::int32_t wordCount);
std::int32_t PlaneAndBitCount(const Word* wordsA, const Word* wordsB, std::int32_t wordCount);

}  // namespace pairscreen
