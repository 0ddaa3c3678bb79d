#!/usr/bin/env bash
# What a screen with nothing to screen costs: a PLINK fileset of many SNPs and few
# samples, run with --marginal-gate 0 so that no SNP passes the gate and every tile of the
# plan is empty. Prints the wall and CPU seconds of each build given, interleaved.
#   bench/gated_bench.sh DATA_DIR BUILD_DIR [BUILD_DIR ...]   (SNPS=2000000 RUNS=1 THREADS=4)
set -euo pipefail
data=$1; shift
snps=${SNPS:-2000000} runs=${RUNS:-1} threads=${THREADS:-4}
first=$(cd "$1" && pwd)
if [ ! -f "$data/data.bed" ]; then
  "$first/tools/make-dataset" --out "$data" --samples 16 --snps "$snps" --format bed > /dev/null
fi
for run in $(seq "$runs"); do
  for build in "$@"; do
    mt=$(cd "$build" && pwd)/src/pairscreen-mt
    start=$(date +%s.%N)
    cpu=$( { TIMEFORMAT='%U %S'; time (cd "$data" && "$mt" --bfile data --out gated --marginal-gate 0 \
      --threads "$threads" --no-progress > /dev/null); } 2>&1 | tail -1 | awk '{print $1 + $2}')
    end=$(date +%s.%N)
    echo "$build wall $(echo "$end - $start" | bc) cpu $cpu"
  done
done
rm -f "$data"/gated.*
