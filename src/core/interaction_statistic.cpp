// The fit behind the interaction statistic, in the logistic form D ~ A + B: for occupied
// genotype pair (i, j) with y cases of t samples, logit p(i, j) = mu + alpha_i + beta_j.
//
// The limit. Where the table is separated the deviance has no minimum, only an infimum at
// infinite parameters: along a direction d(i, j) = u_i - w_j that is >= 0 on every pair
// holding cases and <= 0 on every pair holding controls, the deviance falls towards the
// limit in which the pairs with d != 0 (each of one group) are fitted exactly. Such
// directions are exactly the orderings of the six values u_0..2, w_0..2 that respect the
// inequalities the pairs ask (PinnedInLimit), so a pair is pinned in the limit when its
// inequality can be strict: when the reverse does not follow by transitivity. Pinned pairs
// add 0; the others, with the pinned pairs' constraints gone (they are on no cycle of the
// inequalities, so the others' classes are unchanged), ask only equalities of their
// one-group pairs: no direction separates them and their minimum is finite. This is
// computed exactly from which cells are non-zero, with no threshold on fitted values.
//
// The fit of the rest. The unpinned pairs fall into connected components that share no
// genotype of either SNP, so the model separates into one independent fit per component:
// an intercept and the levels of the component's rows and columns after its first, at
// most 5 parameters, of full rank. A component whose pairs form a tree (E_k = r_k + c_k - 1
// pairs), or that holds only cases or only controls, is fitted exactly and adds 0. The
// others are fitted by Newton steps on the binomial deviance from the intercept-only fit,
// with steps of at most kMaxMove in every parameter and halved until the deviance does not
// rise, stopped when a step lowers it by
// less than kTolerance or after kMaxSteps: the minimum is finite and Newton converges
// quadratically near it. The deviance is summed from log-probabilities (softplus of the
// linear predictor), never from 1 - p, so that extreme fits keep their digits.

#include "core/interaction_statistic.h"

#include <algorithm>
#include <cmath>

#include "core/genotype_types.h"
#include "core/interaction_degrees_rule.h"

namespace pairscreen {
namespace {

constexpr double kTolerance = 1e-10;
constexpr int kMaxSteps = 100;
constexpr int kMaxHalvings = 40;
constexpr double kMaxMove = 8.0;
constexpr int kMaxParameters = 5;

// ln(1 + e^x) without overflow.
double Softplus(double x) { return x > 0.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

// One component's occupied genotype pairs: cases y of t samples and the design row
// (intercept, row levels, column levels) of each.
struct ComponentFit {
  int cells = 0;
  int parameters = 0;
  double y[9];
  double t[9];
  double x[9][kMaxParameters];

  double Eta(int c, const double* beta) const {
    double eta = 0.0;
    for (int q = 0; q < parameters; ++q) eta = eta + x[c][q] * beta[q];
    return eta;
  }

  // 2 sum [y ln(y / (t p)) + (t - y) ln((t - y) / (t (1 - p)))], p = expit(eta).
  double Deviance(const double* beta) const {
    double deviance = 0.0;
    for (int c = 0; c < cells; ++c) {
      const double eta = Eta(c, beta);
      const double controls = t[c] - y[c];
      if (y[c] > 0.0) deviance = deviance + y[c] * (std::log(y[c] / t[c]) + Softplus(-eta));
      if (controls > 0.0) deviance = deviance + controls * (std::log(controls / t[c]) + Softplus(eta));
    }
    return 2.0 * deviance;
  }

  // The Newton step into `step`, by a Cholesky factor of the information matrix; false
  // when that is not positive definite in doubles.
  bool NewtonStep(const double* beta, double* step) const {
    double h[kMaxParameters][kMaxParameters] = {};
    double g[kMaxParameters] = {};
    for (int c = 0; c < cells; ++c) {
      const double eta = Eta(c, beta);
      const double p = 1.0 / (1.0 + std::exp(-eta));
      const double q = 1.0 / (1.0 + std::exp(eta));
      const double w = t[c] * (p * q);
      const double r = eta > 0.0 ? t[c] * q - (t[c] - y[c]) : y[c] - t[c] * p;
      for (int a = 0; a < parameters; ++a) {
        g[a] = g[a] + x[c][a] * r;
        for (int b = 0; b <= a; ++b) h[a][b] = h[a][b] + w * (x[c][a] * x[c][b]);
      }
    }
    for (int a = 0; a < parameters; ++a) {
      for (int b = 0; b <= a; ++b) {
        double sum = h[a][b];
        for (int k = 0; k < b; ++k) sum = sum - h[a][k] * h[b][k];
        if (a == b) {
          if (!(sum > 0.0) || !std::isfinite(sum)) return false;
          h[a][a] = std::sqrt(sum);
        } else {
          h[a][b] = sum / h[b][b];
        }
      }
    }
    for (int a = 0; a < parameters; ++a) {
      double sum = g[a];
      for (int k = 0; k < a; ++k) sum = sum - h[a][k] * step[k];
      step[a] = sum / h[a][a];
    }
    for (int a = parameters - 1; a >= 0; --a) {
      double sum = step[a];
      for (int k = a + 1; k < parameters; ++k) sum = sum - h[k][a] * step[k];
      step[a] = sum / h[a][a];
    }
    return true;
  }

  double MinimumDeviance() const {
    double beta[kMaxParameters] = {};
    double cases = 0.0, samples = 0.0;
    for (int c = 0; c < cells; ++c) {
      cases = cases + y[c];
      samples = samples + t[c];
    }
    beta[0] = std::log(cases / (samples - cases));
    double deviance = Deviance(beta);
    for (int iteration = 0; iteration < kMaxSteps; ++iteration) {
      double step[kMaxParameters];
      if (!NewtonStep(beta, step)) break;
      double trial[kMaxParameters];
      double trialDeviance = deviance;
      // Far from the minimum the information can be nearly singular and the step huge: no
      // step moves a parameter by more than kMaxMove.
      double largestMove = 0.0;
      for (int q = 0; q < parameters; ++q) largestMove = std::max(largestMove, std::fabs(step[q]));
      double scale = largestMove > kMaxMove ? kMaxMove / largestMove : 1.0;
      bool lowered = false;
      for (int halving = 0; halving < kMaxHalvings && !lowered; ++halving, scale = scale * 0.5) {
        for (int q = 0; q < parameters; ++q) trial[q] = beta[q] + scale * step[q];
        trialDeviance = Deviance(trial);
        lowered = trialDeviance <= deviance;
      }
      if (!lowered) break;
      const double decrease = deviance - trialDeviance;
      for (int q = 0; q < parameters; ++q) beta[q] = trial[q];
      deviance = trialDeviance;
      if (decrease < kTolerance) break;
    }
    return deviance;
  }
};

// The genotype pairs whose fitted probability goes to 0 or 1 in the limit (see the top of
// the file): cell (i, j) links row i's value u_i with column j's value w_j, the linear
// predictor being u_i - w_j; a pair of cases only asks u_i >= w_j, of controls only
// u_i <= w_j, of both u_i = w_j. A one-group pair is pinned when its inequality can be
// strict, that is when the reverse one does not follow from the others.
template <typename Count>
void PinnedInLimit(const Count& count, bool (&pinned)[3][3]) {
  // atMost[x][y]: value x <= value y follows; rows 0-2, columns 3-5.
  bool atMost[6][6] = {};
  for (int x = 0; x < 6; ++x) atMost[x][x] = true;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (count(0, i, j) > 0) atMost[3 + j][i] = true;
      if (count(1, i, j) > 0) atMost[i][3 + j] = true;
    }
  }
  for (int via = 0; via < 6; ++via) {
    for (int x = 0; x < 6; ++x) {
      for (int y = 0; y < 6; ++y) atMost[x][y] = atMost[x][y] || (atMost[x][via] && atMost[via][y]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool cases = count(0, i, j) > 0, controls = count(1, i, j) > 0;
      pinned[i][j] = (cases && !controls && !atMost[i][3 + j]) || (controls && !cases && !atMost[3 + j][i]);
    }
  }
}

// The table without its pinned pairs, which the limit fits exactly.
template <typename Count>
struct UnpinnedCells {
  const Count& count;
  const bool (&pinned)[3][3];
  auto operator()(int k, int i, int j) const { return pinned[i][j] ? decltype(count(k, i, j)){0} : count(k, i, j); }
};

// The minimum deviance of one component of the unpinned pairs.
template <typename Count>
double ComponentDeviance(const Count& count, const OccupiedPattern& pattern, int component) {
  ComponentFit fit;
  int rowLevel[3] = {-1, -1, -1}, columnLevel[3] = {-1, -1, -1};
  int rows = 0, columns = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (pattern.component[i][j] != component) continue;
      if (rowLevel[i] < 0) rowLevel[i] = rows++;
      if (columnLevel[j] < 0) columnLevel[j] = columns++;
    }
  }
  fit.parameters = rows + columns - 1;
  bool seen[2] = {false, false};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (pattern.component[i][j] != component) continue;
      const int c = fit.cells++;
      fit.y[c] = static_cast<double>(count(0, i, j));
      fit.t[c] = static_cast<double>(count(0, i, j)) + static_cast<double>(count(1, i, j));
      seen[0] = seen[0] || count(0, i, j) > 0;
      seen[1] = seen[1] || count(1, i, j) > 0;
      for (int q = 0; q < kMaxParameters; ++q) fit.x[c][q] = 0.0;
      fit.x[c][0] = 1.0;
      if (rowLevel[i] > 0) fit.x[c][rowLevel[i]] = 1.0;
      if (columnLevel[j] > 0) fit.x[c][rows - 1 + columnLevel[j]] = 1.0;
    }
  }
  // A tree of pairs or a component of one group is fitted exactly.
  if (fit.cells == fit.parameters || !seen[0] || !seen[1]) return 0.0;
  return fit.MinimumDeviance();
}

template <typename Count>
InteractionTest InteractionOf(const Count& count) {
  const int df = InteractionDegreesOf(count);
  if (df == 0) return {0.0, 0};
  bool pinned[3][3];
  PinnedInLimit(count, pinned);
  const UnpinnedCells<Count> unpinned{count, pinned};
  const OccupiedPattern pattern = OccupiedPatternOf(unpinned);
  double statistic = 0.0;
  for (int component = 0; component < pattern.components; ++component) {
    statistic = statistic + ComponentDeviance(unpinned, pattern, component);
  }
  // A rounding residue below 0 prints as 0.
  return {statistic > 0.0 ? statistic : 0.0, df};
}

struct Cells32 {
  const std::int32_t* table;
  std::int32_t operator()(int k, int i, int j) const { return table[PairCell(k, i, j)]; }
};
struct Cells64 {
  const std::int64_t* table;
  std::int64_t operator()(int k, int i, int j) const { return table[PairCell(k, i, j)]; }
};

}  // namespace

InteractionTest ComputeInteraction(const std::int32_t* table) { return InteractionOf(Cells32{table}); }

InteractionTest ComputeInteraction64(const std::int64_t* table) { return InteractionOf(Cells64{table}); }

void PinnedInAdditiveLimit(const std::int64_t* table, bool (&pinned)[3][3]) { PinnedInLimit(Cells64{table}, pinned); }

int InteractionDegreesOfFreedom(const std::int32_t* table) { return InteractionDegreesOf(Cells32{table}); }

}  // namespace pairscreen
