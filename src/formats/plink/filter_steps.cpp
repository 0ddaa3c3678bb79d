/*
 * Runs the given filters as a list of named steps over one shared FilterState, which marks samples
 * as left out in the fileset and SNPs in a flag by input row. Each step builds a predicate, hands
 * it to RemoveSamples or RemoveSnps and returns how many left; ApplyInputFilters then checks that
 * something remains and records the count. Steps that need genotypes read the packed calls in
 * parallel stretches. Later steps see only what earlier ones left, so the order in StepsOf affects
 * the result.
 */
#include "formats/plink/filter_steps.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/hardy_weinberg.h"
#include "core/run_error.h"
#include "formats/plink/filter_lists.h"
#include "formats/shown_text.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

// Where the filters stand between steps.
struct FilterState {
  FilterState(PlinkFileset& fileset_, const PackedCalls& calls_, int threads_)
      : fileset(fileset_),
        calls(calls_),
        threads(std::max(1, threads_)),
        snpLeft(fileset_.markers.size(), 1),
        snpsLeft(static_cast<std::int64_t>(fileset_.markers.size())) {}

  PlinkFileset& fileset;  // its samples' groups change as samples leave
  const PackedCalls& calls;
  int threads;
  std::vector<char> snpLeft;  // by input row
  std::int64_t snpsLeft = 0;
  // The genotype counts of each SNP left among each subset of the samples left (the
  // cases, then the controls), kept while the samples do not change.
  std::vector<SampleMask> subsets;
  std::vector<GenotypeCounts> counts;  // row-major: subsets.size() a row
  // Only a change of samples makes the counts stale. Removing a SNP leaves the counts of the other
  // SNPs right, so --geno, --maf, --max-maf and --hwe can share one pass over the calls.
  bool countsCurrent = false;

  std::int64_t samplesLeft() const { return fileset.ncase + fileset.nctrl; }
  // Points at the first of subsets.size() entries: with two subsets, row 5 starts at entry 10.
  // Meaningful only after CountGenotypesLeft, and for a SNP that was left when it ran.
  const GenotypeCounts* CountsOf(std::int64_t row) const { return counts.data() + row * static_cast<std::int64_t>(subsets.size()); }
};

std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The samples of each group numbered again after some left.
void Regroup(PlinkFileset& fileset) {
  std::int32_t count[2] = {0, 0};
  for (PlinkSample& sample : fileset.samples) {
    // The group value indexes `count`, so it must be 0 or 1 here. File order is kept: if the
    // second of three cases leaves, the third goes from index 2 to 1.
    sample.indexInGroup = sample.group == kLeftOutGroup ? -1 : count[sample.group]++;
  }
  fileset.ncase = count[kCaseGroup];
  fileset.nctrl = count[kControlGroup];
}

template <typename Removes>
std::int64_t RemoveSamples(FilterState& state, Removes removes) {
  std::int64_t removed = 0;
  for (std::size_t i = 0; i < state.fileset.samples.size(); ++i) {
    PlinkSample& sample = state.fileset.samples[i];
    // Samples already out are skipped before the predicate runs, so those without a usable
    // phenotype are never counted as removed by a filter.
    if (sample.group == kLeftOutGroup || !removes(sample, i)) continue;
    sample.group = kLeftOutGroup;
    ++removed;
  }
  // Numbering waits until the loop is over, so the predicate sees the old indexInGroup values
  // throughout. If nobody left, the numbering and the genotype counts still hold.
  if (removed > 0) {
    Regroup(state.fileset);
    state.countsCurrent = false;
  }
  return removed;
}

template <typename Removes>
std::int64_t RemoveSnps(FilterState& state, Removes removes) {
  std::int64_t removed = 0;
  for (std::size_t row = 0; row < state.snpLeft.size(); ++row) {
    // The predicate is asked only about SNPs still left, so one that fails several filters is
    // counted by the first alone.
    if (state.snpLeft[row] == 0 || !removes(static_cast<std::int64_t>(row))) continue;
    state.snpLeft[row] = 0;
    ++removed;
  }
  state.snpsLeft -= removed;
  return removed;
}

// Calls visit(part, row, bytes) for each SNP left; the rows are split into `parts`
// stretches run in parallel, each read about a megabyte at a time.
template <typename Visit>
void ForEachSnpLeft(const FilterState& state, std::int64_t parts, Visit visit) {
  // Rows of the packed calls index snpLeft directly, so `calls` must hold the same SNPs in the
  // same order as the fileset's markers.
  const std::int64_t rows = state.calls.snps();
  const std::int64_t bytesPerSnp = state.calls.bytesPerSnp();
  // At 500 bytes a SNP this gives 1048576 / 500 = 2097 SNPs a read. The inner max avoids a
  // division by zero, and the outer one still reads one SNP when a single SNP exceeds the
  // megabyte.
  const std::int64_t perRead = std::max<std::int64_t>(1, (std::int64_t{1} << 20) / std::max<std::int64_t>(bytesPerSnp, 1));
  ParallelFor(state.threads, parts, [&](std::int64_t part) {
    // The same formula gives one stretch's end and the next one's start, so no row is missed or
    // visited twice: 10 rows in 4 parts split at 0, 2, 5, 7 and 10. With fewer rows than parts
    // some stretches are empty.
    const std::int64_t end = rows * (part + 1) / parts;
    // Each stretch has its own buffer, because stretches run at the same time.
    std::vector<std::uint8_t> buffer;
    for (std::int64_t row = rows * part / parts; row < end;) {
      if (state.snpLeft[static_cast<std::size_t>(row)] == 0) {
        ++row;
        continue;
      }
      // A run also ends at a removed SNP, so the calls of removed SNPs are not asked for.
      std::int64_t runEnd = row + 1;
      while (runEnd < end && runEnd - row < perRead && state.snpLeft[static_cast<std::size_t>(runEnd)] != 0) ++runEnd;
      const std::uint8_t* bytes = state.calls.Read(row, runEnd, buffer);
      // The buffer is handed to the next Read again, so `visit` must not keep the pointer it gets.
      for (std::int64_t r = row; r < runEnd; ++r) visit(part, r, bytes + (r - row) * bytesPerSnp);
      row = runEnd;
    }
  });
}

// Stretches can differ widely in how many SNPs are left in them; eight a thread keeps each one
// small.
std::int64_t PartsFor(const FilterState& state) { return std::max<std::int64_t>(1, state.threads) * 8; }

// The subsets are the cases and the controls; with strata the controls would be one
// subset a stratum, and the exact test runs in each.
void CountGenotypesLeft(FilterState& state) {
  if (state.countsCurrent) return;
  const auto& samples = state.fileset.samples;
  // The order matters: the cases must be subset 0, because the equilibrium test skips that one and
  // takes the rest as controls.
  state.subsets = {MaskOfSamples(samples, [](const PlinkSample& s) { return s.group == kCaseGroup; }),
                   MaskOfSamples(samples, [](const PlinkSample& s) { return s.group == kControlGroup; })};
  // The table has a place for every input row, removed or not, so a row number finds its counts
  // without a lookup. Rows already removed stay at zero.
  state.counts.assign(state.snpLeft.size() * state.subsets.size(), GenotypeCounts{});
  const std::int64_t bytesPerSnp = state.calls.bytesPerSnp();
  // Each row writes to its own entries, so the parallel stretches need no lock.
  ForEachSnpLeft(state, PartsFor(state), [&](std::int64_t, std::int64_t row, const std::uint8_t* bytes) {
    CountGenotypes(bytes, bytesPerSnp, state.subsets, state.counts.data() + row * static_cast<std::int64_t>(state.subsets.size()));
  });
  state.countsCurrent = true;
}

// Calls of every sample left at one SNP: the sum over the subsets.
GenotypeCounts AllSamples(const FilterState& state, std::int64_t row) {
  GenotypeCounts all;
  const GenotypeCounts* counts = state.CountsOf(row);
  // Adding up is right only while the subsets do not overlap and together cover every sample left.
  for (std::size_t m = 0; m < state.subsets.size(); ++m) {
    for (int g = 0; g < 3; ++g) all.genotype[g] += counts[m].genotype[g];
  }
  return all;
}

// The minor allele frequency among the called samples; -1 when none is called.
double MinorAlleleFrequency(const GenotypeCounts& counts) {
  // Each called sample carries two copies. Counts of 10, 6 and 2 give 36 copies, of which 6 + 2 *
  // 2 = 10 are a2; the smaller of 10 and 26 over 36 is about 0.278.
  const std::int64_t copies = 2 * counts.called();
  if (copies == 0) return -1.0;
  const std::int64_t a2 = counts.genotype[1] + 2 * static_cast<std::int64_t>(counts.genotype[2]);
  return static_cast<double>(std::min(a2, copies - a2)) / static_cast<double>(copies);
}

// ---- the steps ------------------------------------------------------------------------

std::int64_t KeepOrRemoveSamples(FilterState& state, const std::string& path, bool keep) {
  const SampleList list = ReadSampleList(path);
  const auto& samples = state.fileset.samples;
  // The check looks at all samples, including those already left out. A list that names only such
  // samples passes here, and with --keep it is CheckSomethingLeft that then stops the run.
  if (std::none_of(samples.begin(), samples.end(), [&](const PlinkSample& s) { return list.Lists(s); })) {
    ThrowFileError(path, "none of its " + std::to_string(list.lines) + " lines names a sample of " +
                             state.fileset.famPath + " (0 matched)");
  }
  // With `keep` true this removes the samples not listed, with `keep` false those listed.
  return RemoveSamples(state, [&](const PlinkSample& s, std::size_t) { return list.Lists(s) != keep; });
}

std::int64_t ExtractOrExcludeSnps(FilterState& state, const std::string& path, bool extract) {
  const SnpIdList list = ReadSnpIdList(path);
  const auto& markers = state.fileset.markers;
  std::vector<char> listed(markers.size());
  std::int64_t matched = 0;
  for (std::size_t row = 0; row < markers.size(); ++row) {
    listed[row] = list.ids.count(markers[row].id) > 0 ? 1 : 0;
    // Counts SNPs rather than IDs, so an ID shared by two markers adds two. SNPs removed by an
    // earlier step count as well, so a list fails only if it names nothing in the input.
    matched += listed[row];
  }
  if (matched == 0) {
    ThrowFileError(path, "none of its " + std::to_string(list.ids.size()) + " IDs names a SNP of " +
                             state.fileset.bimPath + " (0 matched)");
  }
  return RemoveSnps(state, [&](std::int64_t row) { return (listed[static_cast<std::size_t>(row)] != 0) != extract; });
}

std::int64_t KeepChromosomes(FilterState& state, const std::string& text) {
  std::vector<std::string> present;
  for (const PlinkMarker& marker : state.fileset.markers) {
    // Comparing with the last name found spares the search while neighbouring markers share a
    // chromosome. The full search keeps names distinct when a chromosome turns up again later.
    if (present.empty() || present.back() != marker.chr) {
      if (std::find(present.begin(), present.end(), marker.chr) == present.end()) present.push_back(marker.chr);
    }
  }
  try {
    const ChromosomeList list(text);
    const std::vector<std::string> unmatched = list.Unmatched(present);
    // Every item has to match something: "1,99" fails on an input without chromosome 99, even
    // though 1 is there.
    if (!unmatched.empty()) {
      std::string names;
      for (std::size_t i = 0; i < present.size() && i < 30; ++i) names += (i > 0 ? ", " : "") + present[i];
      if (present.size() > 30) names += ", ...";
      throw OptionValueError("--chr " + text + ": no SNP of " + state.fileset.bimPath + " is on chromosome " +
                             Quoted(unmatched.front()) + " (its chromosomes: " + names + ")");
    }
    return RemoveSnps(state, [&](std::int64_t row) { return !list.Holds(state.fileset.markers[static_cast<std::size_t>(row)].chr); });
  } catch (const BadChromosomeList& bad) {
    throw OptionValueError(bad.message);
  }
}

std::int64_t KeepRegion(FilterState& state, const InputFilters& f) {
  // A bound not given becomes 0 or the largest integer. Both ends are included, and only positions
  // are compared, so SNPs of any chromosome still left can pass.
  const std::int64_t from = f.fromBp.value_or(0);
  const std::int64_t to = f.toBp.value_or(std::numeric_limits<std::int64_t>::max());
  return RemoveSnps(state, [&](std::int64_t row) {
    const std::int64_t pos = state.fileset.markers[static_cast<std::size_t>(row)].pos;
    return pos < from || pos > to;
  });
}

std::int64_t RemoveSamplesByCallRate(FilterState& state, double most) {
  const auto& samples = state.fileset.samples;
  const SampleMask analysed = MaskOfSamples(samples, [](const PlinkSample& s) { return s.group != kLeftOutGroup; });
  // One stretch a thread instead of eight, since each stretch keeps a counter for every sample and
  // the arrays are added up at the end.
  const std::int64_t parts = std::max(1, state.threads);
  std::vector<std::vector<std::int32_t>> missing(static_cast<std::size_t>(parts));
  const std::int64_t bytesPerSnp = state.calls.bytesPerSnp();
  ForEachSnpLeft(state, parts, [&](std::int64_t part, std::int64_t, const std::uint8_t* bytes) {
    std::vector<std::int32_t>& mine = missing[static_cast<std::size_t>(part)];
    // Allocated at the first SNP visited, so a stretch with no SNP left stays empty and is skipped
    // in the sum. The size is in whole mask words, 32 samples each, so two words make 64 counters.
    if (mine.empty()) mine.assign(analysed.words.size() * 32, 0);
    AddMissingCalls(bytes, bytesPerSnp, analysed, mine.data());
  });
  const double snps = static_cast<double>(state.snpsLeft);
  return RemoveSamples(state, [&](const PlinkSample&, std::size_t i) {
    std::int64_t count = 0;
    for (const auto& part : missing) count += part.empty() ? 0 : part[i];
    // The cut itself is allowed: with 100 SNPs and a limit of 0.05, a sample with 5 missing calls
    // stays and one with 6 leaves. Without SNPs 0 / 0 is NaN, the comparison is false and nobody
    // leaves.
    return static_cast<double>(count) / snps > most;
  });
}

std::int64_t RemoveSnpsByCallRate(FilterState& state, double most) {
  CountGenotypesLeft(state);
  const double samples = static_cast<double>(state.samplesLeft());
  return RemoveSnps(state, [&](std::int64_t row) {
    // Missing calls are not counted directly: 200 samples left with 190 called gives 10, a rate of
    // 0.05.
    const std::int64_t missing = state.samplesLeft() - AllSamples(state, row).called();
    return static_cast<double>(missing) / samples > most;
  });
}

// Without a call the frequency is unknown, and the SNP fails either cut.
std::int64_t RemoveSnpsByFrequency(FilterState& state, double bound, bool least) {
  CountGenotypesLeft(state);
  return RemoveSnps(state, [&](std::int64_t row) {
    const double maf = MinorAlleleFrequency(AllSamples(state, row));
    // A frequency equal to the bound stays under either option.
    return maf < 0 || (least ? maf < bound : maf > bound);
  });
}

// The exact test in each subset of the controls; removed when any is below the cut.
std::int64_t RemoveSnpsOutOfEquilibrium(FilterState& state, double least) {
  CountGenotypesLeft(state);
  const std::int64_t rows = static_cast<std::int64_t>(state.snpLeft.size());
  // One char a row, not vector<bool>: threads write neighbouring rows at once, and packed bits
  // would share a byte.
  std::vector<char> below(state.snpLeft.size(), 0);
  const std::int64_t parts = PartsFor(state);
  ParallelFor(state.threads, parts, [&](std::int64_t part) {
    std::vector<double> scratch;
    for (std::int64_t row = rows * part / parts; row < rows * (part + 1) / parts; ++row) {
      if (state.snpLeft[static_cast<std::size_t>(row)] == 0) continue;
      const GenotypeCounts* counts = state.CountsOf(row);
      // Starts at 1 to pass over the cases, whose genotypes do not affect this filter.
      for (std::size_t m = 1; m < state.subsets.size(); ++m) {
        const auto& g = counts[m].genotype;
        if (HardyWeinbergExactP(g[0], g[1], g[2], scratch) < least) below[static_cast<std::size_t>(row)] = 1;
      }
    }
  });
  return RemoveSnps(state, [&](std::int64_t row) { return below[static_cast<std::size_t>(row)] != 0; });
}

// `samples` says what the step removes, which decides both the check made after it and whether the
// samples or the SNPs left are reported.
struct FilterStep {
  std::string name;
  bool samples = false;
  std::function<std::int64_t(FilterState&)> apply;
};

// The steps given, in the order they apply.
std::vector<FilterStep> StepsOf(const InputFilters& f) {
  // The stored functions refer to `f` rather than copy it, so the filters must outlive the
  // returned steps.
  std::vector<FilterStep> steps;
  const auto add = [&](bool given, std::string name, bool samples, std::function<std::int64_t(FilterState&)> apply) {
    if (given) steps.push_back({std::move(name), samples, std::move(apply)});
  };
  add(!f.keep.empty(), "--keep " + f.keep, true, [&](FilterState& s) { return KeepOrRemoveSamples(s, f.keep, true); });
  add(!f.remove.empty(), "--remove " + f.remove, true,
      [&](FilterState& s) { return KeepOrRemoveSamples(s, f.remove, false); });
  // Samples by another grouping (those without a stratum) leave here, before the SNPs by
  // name and long before --mind.
  add(!f.extract.empty(), "--extract " + f.extract, false,
      [&](FilterState& s) { return ExtractOrExcludeSnps(s, f.extract, true); });
  add(!f.exclude.empty(), "--exclude " + f.exclude, false,
      [&](FilterState& s) { return ExtractOrExcludeSnps(s, f.exclude, false); });
  add(!f.chromosomes.empty(), "--chr " + f.chromosomes, false,
      [&](FilterState& s) { return KeepChromosomes(s, f.chromosomes); });
  // Both bounds form a single step with one count, named for example "--from-bp 100 --to-bp 200".
  std::string region;
  if (f.fromBp) region += "--from-bp " + std::to_string(*f.fromBp);
  if (f.toBp) region += std::string(region.empty() ? "" : " ") + "--to-bp " + std::to_string(*f.toBp);
  add(!region.empty(), region, false, [&](FilterState& s) { return KeepRegion(s, f); });
  // The name is built even when the option is absent, hence value_or; the function reads *f.mind
  // only if the step was added.
  add(f.mind.has_value(), "--mind " + NumberText(f.mind.value_or(0)), true,
      [&](FilterState& s) { return RemoveSamplesByCallRate(s, *f.mind); });
  add(f.geno.has_value(), "--geno " + NumberText(f.geno.value_or(0)), false,
      [&](FilterState& s) { return RemoveSnpsByCallRate(s, *f.geno); });
  add(f.maf.has_value(), "--maf " + NumberText(f.maf.value_or(0)), false,
      [&](FilterState& s) { return RemoveSnpsByFrequency(s, *f.maf, true); });
  add(f.maxMaf.has_value(), "--max-maf " + NumberText(f.maxMaf.value_or(0)), false,
      [&](FilterState& s) { return RemoveSnpsByFrequency(s, *f.maxMaf, false); });
  add(f.hwe.has_value(), "--hwe " + NumberText(f.hwe.value_or(0)), false,
      [&](FilterState& s) { return RemoveSnpsOutOfEquilibrium(s, *f.hwe); });
  return steps;
}

// A step may not leave the screen without a case, a control or a SNP.
void CheckSomethingLeft(const FilterState& state, const FilterStep& step) {
  if (step.samples) {
    const auto& fileset = state.fileset;
    if (fileset.ncase == 0 || fileset.nctrl == 0) {
      throw RunError(step.name + ": no " + (fileset.ncase == 0 ? "case" : "control") + " is left (" +
                     std::to_string(fileset.ncase) + " cases, " + std::to_string(fileset.nctrl) + " controls)");
    }
  } else if (state.snpsLeft == 0) {
    throw RunError(step.name + ": no SNP of " + state.fileset.bimPath + " is left");
  }
}

}  // namespace

FilteredInput ApplyInputFilters(const InputFilters& filters, PlinkFileset& fileset, const PackedCalls& calls,
                                int threads) {
  FilterState state(fileset, calls, threads);
  FilteredInput result;
  for (const FilterStep& step : StepsOf(filters)) {
    const std::int64_t removed = step.apply(state);
    // Checked before the next step starts, because the call rate steps divide by the number of
    // samples or SNPs left.
    CheckSomethingLeft(state, step);
    result.counts.push_back({step.name, step.samples, removed, step.samples ? state.samplesLeft() : state.snpsLeft});
  }
  // Without any filter this lists every row. An empty list would mean every SNP to
  // DatasetOfFileset, and the check after each SNP step keeps a filter from producing one.
  for (std::size_t row = 0; row < state.snpLeft.size(); ++row) {
    if (state.snpLeft[row] != 0) result.snps.push_back(static_cast<std::int32_t>(row));
  }
  return result;
}

std::vector<std::string> FilterFiles(const InputFilters& filters) {
  std::vector<std::string> files;
  for (const std::string* path : {&filters.keep, &filters.remove, &filters.extract, &filters.exclude}) {
    if (!path->empty()) files.push_back(*path);
  }
  return files;
}

}  // namespace pairscreen
