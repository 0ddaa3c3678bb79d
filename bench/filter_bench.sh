#!/bin/sh
# Measures the filters of pairscreen-mt --bfile (--maf --geno --hwe) on every core, warm
# cache: 5000 samples x 100000 SNPs, 1% of calls missing (make-dataset --format bed).
# Each run reads the fileset and screens no pair (--marginal-gate -1); the filters run
# within the phase the run log calls "seconds reading the shape", so their cost is the
# filtered run's shape seconds less the plain run's. Runs of the cases are interleaved,
# so that the load of a shared machine falls on both alike; the script prints each run,
# then each case's median and the difference of the medians.
#   plain     --bfile alone
#   filtered  --bfile --maf 0.05 --geno 0.02 --hwe 1e-6
#   mind      the same with --mind 0.05 (a second pass over the calls, for the samples)
#
# Usage: bench/filter_bench.sh BUILD_DIR [WORK_DIR] [RUNS]
#   BUILD_DIR  a Release build (holds src/pairscreen-mt and tools/make-dataset)
#   WORK_DIR   where the data set goes (default: a new directory under /tmp; about 130 MB)
#   RUNS       runs of each case (default 7)
set -eu

build=${1:?usage: filter_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}
work=${2:-$(mktemp -d /tmp/filter_bench.XXXXXX)}
runs=${3:-7}
mt=$build/src/pairscreen-mt
data=$work/data
mkdir -p "$data"
if [ ! -f "$data/data.bed" ]; then
  "$build/tools/make-dataset" --out "$data" --samples 5000 --snps 100000 --missing 0.01 --seed 3 --format bed >/dev/null
fi
cat "$data"/* >/dev/null  # warm the page cache

# Shape seconds of one run of case $1.
shape_seconds() {
  case $1 in
    plain) filters="" ;;
    filtered) filters="--maf 0.05 --geno 0.02 --hwe 1e-6" ;;
    mind) filters="--mind 0.05 --maf 0.05 --geno 0.02 --hwe 1e-6" ;;
  esac
  # shellcheck disable=SC2086
  "$mt" --bfile "$data/data" $filters --out "$work/out-$1" --marginal-gate -1 >/dev/null 2>&1
  awk '/^seconds reading the shape: / { print $5 }' "$work/out-$1.log"
}

cases="plain filtered mind"
: >"$work/times"
i=1
while [ "$i" -le "$runs" ]; do
  for c in $cases; do
    s=$(shape_seconds "$c")
    echo "run $i $c: $s s"
    echo "$c $s" >>"$work/times"
  done
  i=$((i + 1))
done
grep '^filter ' "$work/out-mind.log"

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
plain=$(awk '$1 == "plain" { print $2 }' "$work/times" | median)
for c in $cases; do
  m=$(awk -v c="$c" '$1 == c { print $2 }' "$work/times" | median)
  awk -v c="$c" -v m="$m" -v p="$plain" 'BEGIN { printf "%-9s median %.3f s, filters %.3f s\n", c, m, m - p }'
done
