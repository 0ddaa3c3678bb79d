// The follow-up of one pair: the six logistic models, their deviance differences, the
// degrees of freedom from the table of the fitted samples and the chi-square tails.

#include "followup/pair_followup.h"

#include <array>
#include <cmath>

#include "core/chi_square.h"
#include "core/interaction_degrees_rule.h"
#include "core/interaction_statistic.h"
#include "core/pair_degrees_rule.h"

namespace pairscreen {
namespace {

constexpr std::uint8_t kMissingCode = 3;

// table[k][i][j]: the fitted samples of group k (0 cases, 1 controls) with genotype i of A
// and genotype j of B.
using GroupGenotypeTable = std::int64_t[2][3][3];

// Levels of one factor among the fitted samples, numbered 0 .. kept-1 in order; a level
// whose samples are all cases or all controls, or that has none, is left out.
struct FactorLevels {
  int kept = 0;
  std::array<std::int32_t, 9> compact{};  // raw level -> compact level, or -1
  std::array<double, 9> logit{};          // log odds of being a case, by compact level
};

FactorLevels CompactLevels(const std::int64_t (&cases)[9], const std::int64_t (&controls)[9], int rawLevels) {
  FactorLevels f;
  for (int r = 0; r < rawLevels; ++r) {
    if (cases[r] > 0 && controls[r] > 0) {
      f.logit[f.kept] = std::log(static_cast<double>(cases[r]) / static_cast<double>(controls[r]));
      f.compact[r] = f.kept++;
    } else {
      f.compact[r] = -1;
    }
  }
  return f;
}

// NaN when the model did not reach its maximum (or its limit); else its deviance.
double DevianceOf(const LogisticFit& fit) {
  return fit.status == FitStatus::kConverged ? fit.deviance : kNotAvailable;
}

std::string FailureReason(const char* model, const LogisticFit& fit) {
  switch (fit.status) {
    case FitStatus::kConverged:
      return "";
    case FitStatus::kNotConverged:
      return std::string("model ") + model + " did not converge in " +
             std::to_string(LogisticFitter::kMaxIterations) + " iterations";
    case FitStatus::kSeparated:
      return std::string("model ") + model +
             " is separated (fitted probabilities of 0 or 1): its coefficients have no finite maximum";
    case FitStatus::kSingular:
      return std::string("model ") + model + " has a singular information matrix";
  }
  return "";
}

void AddNote(std::string& note, const std::string& reason) {
  if (reason.empty() || note.find(reason) != std::string::npos) return;
  if (!note.empty()) note += "; ";
  note += reason;
}

// The genotype pairs, and the genotypes of A (rows) and B (columns), that the additive
// model C + A + B fits. Where empty cells let a direction of A + B separate the groups
// (a genotype of cases only is the simplest case, a staircase of one-group pairs another),
// the coefficients run to infinity and the pairs that direction moves are fitted exactly,
// their deviance going to 0, whatever the covariates do: those pairs' samples are left out
// and the rest fitted, which is the limit. The pairs are the screen's limit's (the table's
// alone); a separation that needs the covariates stays a failed fit.
struct AdditiveLevels {
  bool cellFitted[3][3] = {};
  bool rowFitted[3] = {false, false, false};
  bool columnFitted[3] = {false, false, false};
  std::int64_t cases[3] = {}, controls[3] = {};  // of the fitted samples, by row
};

AdditiveLevels FittedAdditiveLevels(const GroupGenotypeTable& table) {
  bool pinned[3][3];
  PinnedInAdditiveLimit(&table[0][0][0], pinned);
  AdditiveLevels levels;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool fitted = !pinned[i][j] && table[0][i][j] + table[1][i][j] > 0;
      levels.cellFitted[i][j] = fitted;
      if (!fitted) continue;
      levels.rowFitted[i] = levels.columnFitted[j] = true;
      levels.cases[i] += table[0][i][j];
      levels.controls[i] += table[1][i][j];
    }
  }
  return levels;
}

}  // namespace

PairFollowupFitter::PairFollowupFitter(const FollowupSetup& setup)
    : setup_(setup),
      fitter_(setup.samples()),
      dense_(setup.samples(), setup.covariateCount() + 3),
      denseAdditive_(setup.samples(), setup.covariateCount() + 2),
      codeA_(setup.samples()),
      codeB_(setup.samples()),
      levelNull_(setup.samples()),
      levelA_(setup.samples()),
      levelB_(setup.samples()),
      levelJoint_(setup.samples()),
      levelAdditive_(setup.samples()) {
  dense_.leftCols(setup.covariateCount()) = setup.covariates();
  denseAdditive_.leftCols(setup.covariateCount()) = setup.covariates();
}

double PairFollowupFitter::AdditiveDeviance(const std::int64_t (&table)[2][3][3], const LogisticFit& null,
                                            std::string& note) {
  const Eigen::Index n = setup_.samples();
  const int q = setup_.covariateCount();
  const AdditiveLevels fitted = FittedAdditiveLevels(table);
  // A as the factor, one level per fitted genotype; B as indicators of its fitted
  // genotypes but the first.
  std::array<std::int32_t, 3> levelOfRow{};
  int rows = 0;
  for (int i = 0; i < 3; ++i) levelOfRow[i] = fitted.rowFitted[i] ? rows++ : -1;
  std::array<int, 3> columnOf{-1, -1, -1};
  int indicators = 0;
  bool reference = false;
  for (int j = 0; j < 3; ++j) {
    if (!fitted.columnFitted[j]) continue;
    if (reference) columnOf[j] = q + indicators++;
    reference = true;
  }
  if (rows == 0) return 0.0;  // every sample fitted exactly
  for (Eigen::Index u = 0; u < n; ++u) {
    const int a = codeA_[u], b = codeB_[u];
    const bool in = a != kMissingCode && fitted.cellFitted[a][b];
    levelAdditive_[u] = in ? levelOfRow[a] : rows;
    for (int j = 0; j < 3; ++j) {
      if (columnOf[j] >= 0) denseAdditive_(u, columnOf[j]) = in && b == j ? 1.0 : 0.0;
    }
  }
  Eigen::VectorXd start = Eigen::VectorXd::Zero(q + indicators + rows);
  start.head(q) = null.coefficients.head(q);
  const double intercept = null.coefficients.size() > q ? null.coefficients[q] : 0.0;
  const double overall = std::log(static_cast<double>(fitted.cases[0] + fitted.cases[1] + fitted.cases[2]) /
                                  static_cast<double>(fitted.controls[0] + fitted.controls[1] + fitted.controls[2]));
  for (int i = 0; i < 3; ++i) {
    if (levelOfRow[i] < 0) continue;
    const double logit = std::log(static_cast<double>(fitted.cases[i]) / static_cast<double>(fitted.controls[i]));
    start[q + indicators + levelOfRow[i]] = intercept + logit - overall;
  }
  const LogisticDesign design{&denseAdditive_, q + indicators, levelAdditive_.data(), rows};
  const LogisticFit additive = fitter_.Fit(design, setup_.phenotype().data(), start);
  AddNote(note, FailureReason("C+A+B", additive));
  return DevianceOf(additive);
}

void PairFollowupFitter::FindOneGroupStrata(const std::uint8_t* codesA, const std::uint8_t* codesB) {
  const std::vector<std::int32_t>& stratum = setup_.stratum();
  const std::size_t strata = static_cast<std::size_t>(setup_.strata());
  stratumCases_.assign(strata, 0);
  stratumControls_.assign(strata, 0);
  for (std::size_t u = 0; u < stratum.size(); ++u) {
    const Eigen::Index row = setup_.rows()[u];
    if (codesA[row] >= kMissingCode || codesB[row] >= kMissingCode) continue;
    ++(setup_.phenotype()[u] != 0 ? stratumCases_ : stratumControls_)[static_cast<std::size_t>(stratum[u])];
  }
  oneGroup_.assign(strata, 0);
  for (std::size_t k = 0; k < strata; ++k) oneGroup_[k] = (stratumCases_[k] == 0) != (stratumControls_[k] == 0);
}

PairFollowup PairFollowupFitter::Fit(const std::uint8_t* codesA, const std::uint8_t* codesB) {
  const Eigen::Index n = setup_.samples();
  const int q = setup_.covariateCount();
  const std::uint8_t* y = setup_.phenotype().data();
  const std::vector<std::int32_t>& stratum = setup_.stratum();
  PairFollowup result;
  FindOneGroupStrata(codesA, codesB);

  // The fitted samples, their table and the allele-count columns.
  GroupGenotypeTable table = {};
  for (Eigen::Index u = 0; u < n; ++u) {
    const Eigen::Index row = setup_.rows()[u];
    const std::uint8_t a = codesA[row], b = codesB[row];
    const bool inStratum = stratum.empty() || oneGroup_[static_cast<std::size_t>(stratum[static_cast<std::size_t>(u)])] == 0;
    const bool called = a < kMissingCode && b < kMissingCode && inStratum;
    codeA_[u] = called ? a : kMissingCode;
    codeB_[u] = called ? b : kMissingCode;
    dense_(u, q) = called ? a : 0.0;
    dense_(u, q + 1) = called ? b : 0.0;
    dense_(u, q + 2) = called ? a * b : 0.0;
    if (called) ++table[y[u] ? 0 : 1][a][b];
  }
  std::int64_t casesJoint[9] = {}, controlsJoint[9] = {}, casesA[9] = {}, controlsA[9] = {};
  std::int64_t casesB[9] = {}, controlsB[9] = {}, casesAll[9] = {}, controlsAll[9] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      casesJoint[3 * i + j] = table[0][i][j];
      controlsJoint[3 * i + j] = table[1][i][j];
      casesA[i] += table[0][i][j], controlsA[i] += table[1][i][j];
      casesB[j] += table[0][i][j], controlsB[j] += table[1][i][j];
      casesAll[0] += table[0][i][j], controlsAll[0] += table[1][i][j];
    }
  }
  result.nAdjusted = static_cast<std::int32_t>(casesAll[0] + controlsAll[0]);
  if (result.nAdjusted == 0) {
    result.note = "no sample is called for both SNPs and has every covariate";
    return result;
  }
  const PairDegreesOfFreedom df = PairDegreesOf([&table](int k, int i, int j) { return table[k][i][j]; });
  result.dfPartialA = df.partialA;
  result.dfPartialB = df.partialB;
  result.dfFull = df.full;

  const FactorLevels all = CompactLevels(casesAll, controlsAll, 1);
  const FactorLevels byA = CompactLevels(casesA, controlsA, 3);
  const FactorLevels byB = CompactLevels(casesB, controlsB, 3);
  const FactorLevels byJoint = CompactLevels(casesJoint, controlsJoint, 9);
  for (Eigen::Index u = 0; u < n; ++u) {
    const bool called = codeA_[u] != kMissingCode;
    const int a = codeA_[u], b = codeB_[u];
    const auto levelOf = [called](const FactorLevels& f, int raw) {
      return called && f.compact[raw] >= 0 ? f.compact[raw] : f.kept;  // kept is "out"
    };
    levelNull_[u] = levelOf(all, 0);
    levelA_[u] = levelOf(byA, a);
    levelB_[u] = levelOf(byB, b);
    levelJoint_[u] = levelOf(byJoint, 3 * a + b);
  }

  // Covariates only: the shared fit when every sample takes part.
  LogisticFit null;
  if (result.nAdjusted == n) {
    null = setup_.nullFit();
  } else {
    const LogisticDesign design{&dense_, q, levelNull_.data(), all.kept};
    Eigen::VectorXd start = setup_.nullFit().coefficients.head(q + all.kept);
    null = fitter_.Fit(design, y, start);
  }
  // Starts of the models with a factor: the covariate coefficients of the null fit, and
  // for each level the intercept moved by that level's log odds against the overall.
  const double intercept = all.kept ? null.coefficients[q] : 0.0;
  const double overallLogit = all.kept ? all.logit[0] : 0.0;
  const auto fitFactor = [&](const std::vector<std::int32_t>& level, const FactorLevels& f) {
    Eigen::VectorXd start(q + f.kept);
    start.head(q) = null.coefficients.head(q);
    for (int l = 0; l < f.kept; ++l) start[q + l] = intercept + f.logit[l] - overallLogit;
    const LogisticDesign design{&dense_, q, level.data(), f.kept};
    return fitter_.Fit(design, y, start);
  };
  const LogisticFit withA = fitFactor(levelA_, byA);
  const LogisticFit withB = fitFactor(levelB_, byB);
  const LogisticFit withJoint = fitFactor(levelJoint_, byJoint);

  AddNote(result.note, FailureReason("C", null));
  AddNote(result.note, FailureReason("C+A", withA));
  AddNote(result.note, FailureReason("C+B", withB));
  AddNote(result.note, FailureReason("C+A:B", withJoint));
  const double dJoint = DevianceOf(withJoint);
  result.partialA = DevianceOf(withB) - dJoint;
  result.partialB = DevianceOf(withA) - dJoint;
  result.full = DevianceOf(null) - dJoint;
  result.logPPartialA = LogUpperTail(result.partialA, result.dfPartialA);
  result.logPPartialB = LogUpperTail(result.partialB, result.dfPartialB);
  result.logPFull = LogUpperTail(result.full, result.dfFull);

  // No three-way interaction: C + A + B against C + A:B. Without a degree of freedom the
  // two models span the same space and there is nothing to fit.
  result.dfInteraction = InteractionDegreesOf([&table](int k, int i, int j) { return table[k][i][j]; });
  if (result.dfInteraction == 0) {
    result.interaction = 0.0;
  } else {
    std::string additiveNote;
    result.interaction = AdditiveDeviance(table, null, additiveNote) - dJoint;
    if (std::isnan(result.interaction) && q == 0) {
      // Without covariates both models are the table's log-linear models, whose limit the
      // screen's fit reaches also where empty cells separate the additive model.
      result.interaction = ComputeInteraction64(&table[0][0][0]).statistic;
    } else {
      AddNote(result.note, additiveNote);
    }
  }
  result.logPAdjustedInteraction = LogUpperTail(result.interaction, result.dfInteraction);

  // The 1-df test: C + a + b against C + a + b + a*b, both with the intercept.
  if (all.kept == 0) {
    AddNote(result.note, "a*b not estimable: every fitted sample is in one group");
    return result;
  }
  Eigen::VectorXd start = Eigen::VectorXd::Zero(q + 3);
  start.head(q) = null.coefficients.head(q);
  start[q + 2] = intercept;
  const LogisticFit additive = fitter_.Fit(LogisticDesign{&dense_, q + 2, levelNull_.data(), 1}, y, start);
  start.resize(q + 4);
  start.head(q + 2) = additive.coefficients.head(q + 2);
  start[q + 2] = 0.0;
  start[q + 3] = additive.coefficients[q + 2];
  const LogisticDesign interactionDesign{&dense_, q + 3, levelNull_.data(), 1};
  const LogisticFit interaction = fitter_.Fit(interactionDesign, y, start);
  AddNote(result.note, FailureReason("C+a+b", additive));
  AddNote(result.note, FailureReason("C+a+b+a*b", interaction));
  if (additive.status != FitStatus::kConverged || interaction.status != FitStatus::kConverged) {
    return result;
  }
  if (interaction.aliased[q + 2]) {
    AddNote(result.note, "a*b not estimable: collinear with a and b in these samples");
    return result;
  }
  const double coefficient = interaction.coefficients[q + 2];
  result.interactionOddsRatio = std::exp(coefficient);
  result.interactionStandardError = fitter_.StandardError(interactionDesign, q + 2);
  result.logPInteraction = LogUpperTail(additive.deviance - interaction.deviance, 1);
  return result;
}

PairFollowup FitPair(const FollowupData& data, const std::uint8_t* codesA, const std::uint8_t* codesB) {
  const FollowupSetup setup(data);
  PairFollowupFitter fitter(setup);
  return fitter.Fit(codesA, codesB);
}

}  // namespace pairscreen
