#!/usr/bin/env bash
# A scan of one set of SNPs against every SNP beside the plain screen, at the same number
# of samples and about the same number of pairs: a set of SET SNPs (every SNPS/SET-th) of a
# fileset of SNPS SNPs against all of them (--set-a ... --set-b all), and the plain screen
# of a fileset of sqrt(2 x SET x SNPS) SNPs. Runs interleaved RUNS times; prints each
# run's pairs tested and screening seconds (from the run log), the medians of pairs per
# second and their ratio (set scan / plain), and the kernel the runs used.
#   bench/set_scan_bench.sh DATA_DIR BUILD_DIR
#   (SAMPLES=5000 SNPS=100000 SET=1000 RUNS=5 THREADS=4; KERNEL=NAME forces a kernel)
set -euo pipefail
data=$1
build=$(cd "$2" && pwd)
samples=${SAMPLES:-5000} snps=${SNPS:-100000} set=${SET:-1000} runs=${RUNS:-5} threads=${THREADS:-4}
plainSnps=$(awk -v s="$set" -v p="$snps" 'BEGIN {printf "%d", sqrt(2 * s * p) + 0.5}')
mt=$build/src/pairscreen-mt
kernel=()
[ -z "${KERNEL:-}" ] || kernel=(--kernel "$KERNEL")
mkdir -p "$data/wide" "$data/plain"
[ -f "$data/wide/data.bed" ] || "$build/tools/make-dataset" --out "$data/wide" --format bed --samples "$samples" \
  --snps "$snps" --missing 0.01 --seed 31 > /dev/null
[ -f "$data/plain/data.bed" ] || "$build/tools/make-dataset" --out "$data/plain" --format bed --samples "$samples" \
  --snps "$plainSnps" --missing 0.01 --seed 32 > /dev/null
awk -v step=$((snps / set)) '(NR - 1) % step == 0 {print $2}' "$data/wide/data.bim" > "$data/wide/set.txt"

median() { sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "nan"}'; }
# pairs tested / screening seconds of the run log $1
rate() { awk -F': ' '$1 == "pairs tested" {p = $2} $1 == "seconds screening" {s = $2} END {printf "%.6g\n", p / s}' "$1"; }
: > "$data/set.rates"
: > "$data/plain.rates"
for run in $(seq "$runs"); do
  (cd "$data/wide" && "$mt" --bfile data --set-a set.txt --set-b all --out scan --threads "$threads" --no-progress \
    "${kernel[@]}" > /dev/null)
  (cd "$data/plain" && "$mt" --bfile data --out plain --threads "$threads" --no-progress "${kernel[@]}" > /dev/null)
  for log in "$data/wide/scan.log" "$data/plain/plain.log"; do
    echo "run $run $(basename "$log" .log): $(grep '^pairs tested' "$log"), $(grep '^seconds screening' "$log")"
  done
  rate "$data/wide/scan.log" >> "$data/set.rates"
  rate "$data/plain/plain.log" >> "$data/plain.rates"
done
setRate=$(median < "$data/set.rates")
plainRate=$(median < "$data/plain.rates")
echo "kernel: $(sed -n 's/^kernel: //p' "$data/wide/scan.log"), threads: $threads, samples: $samples"
echo "set scan ($set x $snps SNPs): $setRate pairs/s; plain screen ($plainSnps SNPs): $plainRate pairs/s;" \
     "ratio $(awk -v a="$setRate" -v b="$plainRate" 'BEGIN {printf "%.3f", a / b}')"
