#!/usr/bin/env bash
# What a screen with nothing to screen costs: a PLINK fileset of many SNPs and few
# samples, with missing calls, run with --marginal-gate -1 so that no SNP passes the gate
# (a statistic is never below -1; a gate of 0 lets through the SNPs whose statistic rounds
# to a hair below 0) and every tile of the plan is empty. Prints the wall and CPU seconds,
# the log's screening seconds and pairs tested (0) of each build given, interleaved.
#   bench/gated_bench.sh DATA_DIR BUILD_DIR [BUILD_DIR ...]
#     (SNPS=2000000 MISSING=0.01 RUNS=1 THREADS=4)
set -euo pipefail
data=$1; shift
snps=${SNPS:-2000000} missing=${MISSING:-0.01} runs=${RUNS:-1} threads=${THREADS:-4}
first=$(cd "$1" && pwd)
if [ ! -f "$data/data.bed" ]; then
  "$first/tools/make-dataset" --out "$data" --samples 16 --snps "$snps" --missing "$missing" --format bed > /dev/null
fi
for run in $(seq "$runs"); do
  for build in "$@"; do
    mt=$(cd "$build" && pwd)/src/pairscreen-mt
    start=$(date +%s.%N)
    cpu=$( { TIMEFORMAT='%U %S'; time (cd "$data" && "$mt" --bfile data --out gated --marginal-gate -1 \
      --threads "$threads" --no-progress > /dev/null); } 2>&1 | tail -1 | awk '{print $1 + $2}')
    end=$(date +%s.%N)
    screening=$(sed -n 's/^seconds screening: //p' "$data/gated.log")
    tested=$(sed -n 's/^pairs tested: //p' "$data/gated.log")
    echo "$build wall $(echo "$end - $start" | bc) cpu $cpu screening $screening pairs-tested $tested"
  done
done
rm -f "$data"/gated.*
