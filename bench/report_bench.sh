#!/usr/bin/env bash
# What --report costs the screen: pairscreen-mt on one generated PLINK fileset, runs with
# and without --report interleaved (so that a change in the machine's load falls on both
# alike), each on every thread, the screening seconds read from PREFIX.log. --report adds
# the QQ sample (a hash of every tested pair, about 1e6 of them kept) to the screen and
# writes the page after it; the page's writing is outside "seconds screening", so its
# size is reported beside it.
#
# Usage: bench/report_bench.sh BUILD_DIR [RUNS] [SAMPLES] [SNPS]
#   defaults: 5 runs of each, 5000 samples, 50000 SNPs. Scratch files go to a temporary
#   directory, removed at the end.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS] [SAMPLES] [SNPS]}
runs=${2:-5}
samples=${3:-5000}
snps=${4:-50000}
screen="$build/src/pairscreen-mt"
make_dataset="$build/tools/make-dataset"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$make_dataset" --out "$scratch" --samples "$samples" --snps "$snps" --planted 2 --seed 11 \
  --format bed --prefix data >/dev/null

screening_seconds() { awk -F': ' '/^seconds screening:/ { print $2 }' "$1"; }

plain=()
report=()
for ((run = 1; run <= runs; ++run)); do
  "$screen" --bfile "$scratch/data" --out "$scratch/plain" --no-progress >/dev/null
  plain+=("$(screening_seconds "$scratch/plain.log")")
  "$screen" --bfile "$scratch/data" --out "$scratch/report" --report --no-progress >/dev/null
  report+=("$(screening_seconds "$scratch/report.log")")
  echo "run $run: without --report ${plain[-1]} s, with --report ${report[-1]} s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
pairs=$(awk -F': ' '/^pairs tested:/ { print $2 }' "$scratch/plain.log")
# On a shared machine the fastest run is the one least disturbed: both are shown.
fastest() { printf '%s\n' "$@" | sort -g | head -1; }
plain_median=$(median "${plain[@]}")
report_median=$(median "${report[@]}")
echo "fastest screening seconds: without --report $(fastest "${plain[@]}"), with --report $(fastest "${report[@]}")"
echo "n = $samples, p = $snps, pairs tested $pairs, threads $(awk -F': ' '/^threads:/ { print $2 }' "$scratch/plain.log")"
awk -v a="$plain_median" -v b="$report_median" -v pairs="$pairs" 'BEGIN {
  printf "median screening seconds: without --report %.3f (%.3g pairs/s), with --report %.3f (%.3g pairs/s)\n",
         a, pairs / a, b, pairs / b
  printf "--report slows the screen by %+.2f%%\n", (b / a - 1) * 100
}'
echo "page size: $(stat -c %s "$scratch/report.report.html") bytes"
grep 'genomic inflation' "$scratch/report.log"
