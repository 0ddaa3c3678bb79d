#pragma once
// The degrees of freedom of the test of no three-way interaction, for a 2 x 3 x 3 table of
// group by the genotypes of two SNPs in any layout and count type (the screen's 32-bit
// pair tables, the follow-up's 64-bit tallies). Header only, like pair_degrees_rule.h.
//
// The test compares the logistic model of group on both genotypes as factors with the
// model of one level per occupied genotype pair. Its degrees of freedom are the ranks'
// difference: with E occupied genotype pairs, r genotypes of the first SNP and c of the
// second present, and k connected components of the occupied pattern (two pairs linked
// when they share a genotype of either SNP), the additive model has rank r + c - k (one
// intercept and the levels of its rows and columns per component), so df = E - (r + c - k).
// A table without cases or without controls has nothing to test: 0.

namespace pairscreen {

// The occupied genotype pairs of a table, as the interaction test sees them.
struct OccupiedPattern {
  bool cell[3][3];
  // component[i][j]: the component of occupied pair (i, j), 0 .. components - 1, numbered
  // in the order of their first pair (row-major); -1 where unoccupied.
  int component[3][3];
  int components;
};

// count(k, i, j): the samples of group k (0 or 1) with genotype i of the first SNP and
// genotype j of the second, never negative.
template <typename Count>
OccupiedPattern OccupiedPatternOf(const Count& count) {
  OccupiedPattern p{};
  // Union-find over the three rows (0..2) and three columns (3..5).
  int parent[6] = {0, 1, 2, 3, 4, 5};
  auto root = [&parent](int x) {
    while (parent[x] != x) x = parent[x];
    return x;
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p.cell[i][j] = count(0, i, j) > 0 || count(1, i, j) > 0;
      if (p.cell[i][j]) parent[root(i)] = root(3 + j);
    }
  }
  int label[6] = {-1, -1, -1, -1, -1, -1};
  p.components = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      p.component[i][j] = -1;
      if (!p.cell[i][j]) continue;
      const int r = root(i);
      if (label[r] < 0) label[r] = p.components++;
      p.component[i][j] = label[r];
    }
  }
  return p;
}

template <typename Count>
int InteractionDegreesOf(const Count& count) {
  bool groupSeen[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) groupSeen[k] = groupSeen[k] || count(k, i, j) > 0;
    }
  }
  if (!groupSeen[0] || !groupSeen[1]) return 0;
  const OccupiedPattern p = OccupiedPatternOf(count);
  int cells = 0;
  bool row[3] = {false, false, false};
  bool column[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!p.cell[i][j]) continue;
      ++cells;
      row[i] = column[j] = true;
    }
  }
  const int rows = int{row[0]} + int{row[1]} + int{row[2]};
  const int columns = int{column[0]} + int{column[1]} + int{column[2]};
  return cells - (rows + columns - p.components);
}

}  // namespace pairscreen
