/*
 * Connects the engine interface to the free functions that do the work, with planes_ as the state
 * they share. CreateStore sizes the planes, Load fills them, and the marginal test, genotype
 * counts and pair screen then read them, so the calls must come in that order.
 */
#include "driver/literal_engine.h"

namespace pairscreen {

SampleCensus LiteralEngine::CountSamples(FileListStream& list, std::int32_t n, std::int32_t p1) {
  // The qualification is essential: an unqualified call would find this member, whose parameters
  // match, and recurse without end.
  return pairscreen::CountSamples(list, n, p1);
}

void LiteralEngine::CreateStore(std::int32_t p, const SampleCensus& census) {
  CreateGenotypePlanes(planes_, p, census.nLongIntcase, census.nLongIntctrl);
}

void LiteralEngine::Load(FileListStream& list, const DataSize& dataSize, std::int32_t n,
                         const SampleCensus& census) {
  // The sink only refers to planes_, so the bits land in the engine's own store and outlive this
  // local object.
  PlaneSink sink(planes_);
  LoadGenotypes(list, dataSize, n, census, sink);
}

void LiteralEngine::MarginalTest(std::int32_t p, std::int32_t n, std::int32_t ncase,
                                 MarginalArrays& arrays) {
  pairscreen::MarginalTest(planes_, p, n, ncase, planes_.nLongIntcase, planes_.nLongIntctrl, arrays);
}

void LiteralEngine::FillGenotypeCounts(std::int32_t p, std::int32_t* genotypeCounts) {
  pairscreen::FillGenotypeCounts(planes_, p, planes_.nLongIntcase, planes_.nLongIntctrl, genotypeCounts);
}

void LiteralEngine::ScreenPairs(std::int32_t p, std::int32_t n, std::int32_t ncase,
                                std::int32_t nctrl, const std::int32_t* genotypeCounts,
                                const double* marginal, std::int32_t* pairTable,
                                AssociationList& list) {
  pairscreen::ScreenPairs(p, n, ncase, nctrl, genotypeCounts, marginal, planes_,
                          planes_.nLongIntcase, planes_.nLongIntctrl, pairTable, list);
}

}  // namespace pairscreen
