#!/bin/sh
# Measures pairscreen-mt --bfile on every core:
#  1. loading: the GB/s of decoding a warm-cache .bed of about 1 GB (20000 samples x
#     200000 SNPs), with --marginal-gate -1 so that no pair is screened;
#  2. screening with missing calls: pairs per second at 5000 samples x 20000 SNPs with
#     1% of calls missing, against the same data with none (the complete path), runs
#     interleaved, and the ratio of the two rates.
# Seconds come from OUT.log's "seconds loading" and "seconds screening" lines.
#
# Usage: bench/bfile_bench.sh BUILD_DIR [WORK_DIR] [RUNS]
#   BUILD_DIR  a Release build (holds src/pairscreen-mt and tools/make-dataset)
#   WORK_DIR   where the data sets go (default: a new directory under /tmp; about 1.1 GB)
#   RUNS       runs of each measurement (default 3)
set -eu

build=${1:?usage: bfile_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}
work=${2:-$(mktemp -d /tmp/bfile_bench.XXXXXX)}
runs=${3:-3}
mt=$build/src/pairscreen-mt
make_dataset=$build/tools/make-dataset
mkdir -p "$work"

# The number after "seconds PHASE: " in a run log.
phase_seconds() { sed -n "s/^seconds $2: //p" "$1"; }

echo "== loading a 1 GB .bed (20000 samples x 200000 SNPs), every core"
if [ ! -f "$work/load/data.bed" ]; then
  "$make_dataset" --out "$work/load" --samples 20000 --snps 200000 --format bed --seed 5 >/dev/null
fi
bytes=$(stat -c %s "$work/load/data.bed")
cat "$work/load/data.bed" >/dev/null  # warm the page cache
"$mt" --bfile "$work/load/data" --out "$work/load/out" --marginal-gate -1 >/dev/null
i=1
while [ "$i" -le "$runs" ]; do
  "$mt" --bfile "$work/load/data" --out "$work/load/out" --marginal-gate -1 >/dev/null
  seconds=$(phase_seconds "$work/load/out.log" loading)
  awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "run %d: %.3f s loading, %.2f GB/s\n", '"$i"', s, b / s / 1e9 }'
  i=$((i + 1))
done

echo "== screening 5000 samples x 20000 SNPs, 1% missing against complete, every core"
for kind in complete missing; do
  if [ ! -f "$work/$kind/data.bed" ]; then
    rate=0
    [ "$kind" = missing ] && rate=0.01
    "$make_dataset" --out "$work/$kind" --samples 5000 --snps 20000 --planted 5 --seed 7 --format bed \
      --missing "$rate" >/dev/null
  fi
done
pairs=$((20000 * 19999 / 2))
i=1
total_complete=0
total_missing=0
while [ "$i" -le "$runs" ]; do
  for kind in complete missing; do
    "$mt" --bfile "$work/$kind/data" --out "$work/$kind/out" >/dev/null
    seconds=$(phase_seconds "$work/$kind/out.log" screening)
    tested=$(sed -n 's/^pairs tested: //p' "$work/$kind/out.log")
    awk -v s="$seconds" -v t="$tested" -v k="$kind" \
      'BEGIN { printf "run %d %-8s: %.3f s screening, %d pairs, %.1f million pairs/s\n", '"$i"', k, s, t, t / s / 1e6 }'
    if [ "$kind" = complete ]; then
      total_complete=$(awk -v a="$total_complete" -v s="$seconds" 'BEGIN { print a + s }')
    else
      total_missing=$(awk -v a="$total_missing" -v s="$seconds" 'BEGIN { print a + s }')
    fi
  done
  i=$((i + 1))
done
awk -v c="$total_complete" -v m="$total_missing" -v r="$runs" -v p="$pairs" 'BEGIN {
  printf "mean: complete %.3f s (%.1f million pairs/s), missing %.3f s (%.1f million pairs/s)\n", c / r, p * r / c / 1e6, m / r, p * r / m / 1e6
  printf "missing-call screening rate / complete rate: %.3f\n", c / m }'
echo "data sets kept in $work"
