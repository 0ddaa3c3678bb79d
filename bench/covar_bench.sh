#!/usr/bin/env bash
# The covariate-adjusted follow-up inside a whole run of pairscreen-mt: a screen of
# N samples x P SNPs (default 5000 x 20000, three planted pairs, 2% missing calls) with
# 10 covariates and --follow-up-threshold T, so that about 1000 pairs are followed up.
# It runs the same screen without --covar, then with it, and reports the follow-up's
# seconds (the difference of the two wall times, each the best of R runs), its pairs per
# second and its share of the run.
#
#   bench/covar_bench.sh [BUILD_DIR] [-n N] [-p P] [-t T] [-r R] [--threads K] [--keep DIR]
#
# BUILD_DIR defaults to build (it needs src/pairscreen-mt and tools/make-dataset).
set -euo pipefail

build=build
samples=5000
snps=20000
threshold=5e-6
repeats=3
threads=0
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) samples=$2; shift 2 ;;
    -p) snps=$2; shift 2 ;;
    -t) threshold=$2; shift 2 ;;
    -r) repeats=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -*) echo "covar_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
mt=$build/src/pairscreen-mt
make=$build/tools/make-dataset
for program in "$mt" "$make"; do
  [ -x "$program" ] || { echo "covar_bench.sh: $program is not built" >&2; exit 2; }
done

if [ -n "$keep" ]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
if [ ! -f "$work/data.bed" ]; then
  "$make" --format bed --out "$work" --samples "$samples" --snps "$snps" --planted 3 --missing 0.02 --seed 7 >/dev/null
  # Ten covariates: three 0/1, seven continuous, one with an NA every 500th sample.
  awk 'BEGIN { srand(11); printf "FID IID"; for (c = 0; c < 10; ++c) printf " c%d", c; print "" }
       { printf "%s %s", $1, $2
         for (c = 0; c < 10; ++c) {
           if (c % 3 == 0) v = (rand() < 0.5); else v = sprintf("%.4f", -log(rand()) - log(rand()) + c)
           if (c == 1 && NR % 500 == 0) v = "NA"
           printf " %s", v
         }
         print "" }' "$work/data.fam" >"$work/covariates.txt"
fi

threadOption=()
[ "$threads" -gt 0 ] && threadOption=(--threads "$threads")

# Best wall seconds of R runs of pairscreen-mt with the given options; the last run's
# /usr/bin/time line is kept in $work/time.txt.
best() {
  local best=""
  for _ in $(seq "$repeats"); do
    /usr/bin/time -f "%e s wall, %U s user, %M kB peak" -o "$work/time.txt" \
      "$mt" --bfile "$work/data" --no-progress "${threadOption[@]}" --out "$work/out" "$@" >/dev/null
    local wall
    wall=$(cut -d' ' -f1 "$work/time.txt")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
  done
  echo "$best"
}

# The run without --covar has no follow-up; the one with it fits every followed pair.
screen=$(best)
screenTime=$(cat "$work/time.txt")
grep '^seconds' "$work/out.log" >"$work/screen-phases.txt"
full=$(best --covar "$work/covariates.txt" --follow-up-threshold "$threshold")
fullTime=$(cat "$work/time.txt")
recorded=$(awk -F'recorded, ' '/^pairs followed up:/ { split($1, a, " "); print a[4] }' "$work/out.log")
beyond=$(awk -F'recorded, ' '/^pairs followed up:/ { split($2, a, " "); print a[1] }' "$work/out.log")
pairs=$((recorded + beyond))

echo "data: $samples samples x $snps SNPs, 10 covariates, --follow-up-threshold $threshold, threads: $(grep '^threads:' "$work/out.log" | cut -d' ' -f2)"
grep -E '^(pairs tested|follow-up samples fitted|pairs followed up):' "$work/out.log"
echo "screen alone:        ${screen} s   ($screenTime)"
sed 's/^/    /' "$work/screen-phases.txt"
echo "screen + follow-up:  ${full} s   ($fullTime)"
awk -v s="$screen" -v f="$full" -v n="$pairs" 'BEGIN {
  d = f - s
  printf "follow-up:           %.2f s for %d pairs = %.0f pairs/s, %.1f%% of the run\n", d, n, (d > 0 ? n / d : 0), 100 * d / f }'
