#!/usr/bin/env bash
# The stratified screen's rate beside the plain screen's, measured side by side in one run:
#   bench/strata_bench.sh BUILD_DIR [SAMPLES SNPS REPEATS]
# A fileset from make-dataset (two strata planted with --strata-shift), the same data
# screened plain, with 2 strata and with 8 (every sample's stratum from its number), all
# cores, the runs interleaved REPEATS times; the figure is the median of the screening
# phase's seconds in the run log, the rate the pairs tested over it. Default 5000 x 20000 x 3.
set -euo pipefail
build=$(cd "${1:?usage: bench/strata_bench.sh BUILD_DIR [SAMPLES SNPS REPEATS]}" && pwd)
samples=${2:-5000} snps=${3:-20000} repeats=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/make-dataset" --out "$work" --samples "$samples" --snps "$snps" --format bed --strata-shift 0.05 \
  --case-fraction 0.3 >/dev/null
awk 'NR == 1 {print $0 " EIGHT"; next} {print $0 " s" (NR * 5 + int(NR / 7)) % 8}' "$work/strata.txt" >"$work/both.txt"
kernel=$("$build/src/pairscreen-mt" --help | sed -n 's/.*this CPU runs: \([a-z0-9-]*\).*/\1/p')

median() { sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "nan"}'; }
declare -A seconds
modes=(plain 2 8)
for ((r = 0; r < repeats; ++r)); do
  for mode in "${modes[@]}"; do
    case $mode in
      plain) strata=() ;;
      2) strata=(--strata both.txt --strata-name STRATUM) ;;
      8) strata=(--strata both.txt --strata-name EIGHT) ;;
    esac
    (cd "$work" && "$build/src/pairscreen-mt" --bfile data --out "run-$mode" --p-threshold 1e-6 --quiet "${strata[@]}")
    seconds[$mode]+="$(sed -n 's/^seconds screening: //p' "$work/run-$mode.log") "
    pairs=$(sed -n 's/^pairs tested: //p' "$work/run-$mode.log")
  done
done
printf 'n = %s, p = %s, %s threads, kernel %s, %s pairs tested, median of %s interleaved runs\n' \
  "$samples" "$snps" "$(nproc)" "$kernel" "$pairs" "$repeats"
plain=$(tr ' ' '\n' <<<"${seconds[plain]}" | grep . | median)
for mode in "${modes[@]}"; do
  s=$(tr ' ' '\n' <<<"${seconds[$mode]}" | grep . | median)
  awk -v m="$mode" -v s="$s" -v p="$plain" -v n="$pairs" \
    'BEGIN {printf "%-6s screening %8.3f s  %10.3g pairs/s  %5.1f%% of the plain rate\n", m, s, n / s, 100 * p / s}'
done
