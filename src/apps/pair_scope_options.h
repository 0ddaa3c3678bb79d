#pragma once
// The options that choose which pairs pairscreen-mt tests: --gap, --set-a, --set-b.

#include <optional>
#include <string>

#include "run/pair_scope.h"

namespace CLI {
class App;
}

namespace pairscreen {

struct PairScopeOptions {
  std::optional<double> gapKb;  // --gap KB
  std::string setA;             // --set-a FILE
  std::string setB;             // --set-b FILE or "all"
  bool given() const { return gapKb.has_value() || !setA.empty() || !setB.empty(); }
};

void AddPairScopeOptions(CLI::App& app, PairScopeOptions& options);

// What is wrong with the options given together (empty: nothing); `namedSnps`: the input
// names and places its SNPs (--bfile or --vcf).
std::string PairScopeProblem(const PairScopeOptions& options, bool namedSnps);

PairScope PairScopeOf(const PairScopeOptions& options);

}  // namespace pairscreen
