#!/usr/bin/env bash
# The speed figures that matter, each beside its target, in one table (make bench).
#   bench/targets.sh BUILD_DIR [--quick]
# Every figure is a median over repeated or interleaved runs of one benchmark program, so
# that the figures compared in a ratio come from the same run:
#   kernel      pair_kernels_bench: the AVX2 kernel and the kernel in use against the
#               floor of the best instruction mix of the same instruction set (16 partners,
#               cache-resident), n = 1000, 5000, 20000;
#   all cores   screen_rate_bench --threads T at 5000 x 100000 (every 25th tile): the
#               screen on T threads (the run's executor and ordered sink) against T times
#               the one-thread screen of the same run, by wall time and by CPU time (the
#               latter leaves out what other processes of a shared machine take); the
#               counting kernel alone on T threads over the same tiles; and the host's
#               ceiling: one small cached tile counted by every thread at once against one
#               thread alone, what the host gives counting on T threads of this machine;
#   cohorts     screen_rate_bench one thread and T threads: pair-samples per second at
#               n = 200000 and 500000 against n = 5000 (2000 SNPs or more: enough tiles
#               for every thread; one thread screens every 4th tile);
#   text        whole_run_bench mt1 and mt at 5000 x 20000: the load phase's MB/s;
#   shards      peak RSS of the largest of 16 shards against the whole run (--bfile,
#               20000 x 20000, 2% missing calls);
#   sets        set_scan_bench.sh: pairs per second of 1000 SNPs against 100000
#               (--set-a, --set-b all) against the plain screen of as many pairs, n = 5000.
# --quick uses tiny sizes to prove that the script runs; its figures mean nothing.
set -euo pipefail
build=$(cd "${1:?usage: bench/targets.sh BUILD_DIR [--quick]}" && pwd)
quick=${2:-}
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $quick == --quick ]]; then
  kernelTime=0.01 repetitions=1 repeats=1 stride=1 cohortStride=1
  small=1000x200 cohorts=2000x100,4000x60 wide=1000x400 text=1000x300 shard=2000x400 setScan=500x2000 setSize=50
else
  kernelTime=0.1 repetitions=5 repeats=3 stride=25 cohortStride=4
  small=5000x20000 cohorts=200000x2000,500000x2000 wide=5000x100000 text=5000x20000 shard=20000x20000
  setScan=5000x100000 setSize=1000
fi

loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
median() { sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "nan"}'; }
rows=()
row() { rows+=("$(printf '| %-44s | %-28s | %-28s | %-4s |' "$1" "$2" "$3" "$4")"); }
met() { awk -v x="$1" -v t="$2" 'BEGIN {if (x + 0 >= t + 0) print "met"; else print "not"}'; }

# ---- Kernel ---------------------------------------------------------------------------------
"$build/bench/pair_kernels_bench" --benchmark_filter='(PairCountTile|Floor)/.*/samples:(1000|5000|20000)/partners:16' \
  --benchmark_min_time=$kernelTime --benchmark_repetitions=$repetitions --benchmark_enable_random_interleaving=true \
  --benchmark_format=csv 2>/dev/null >"$work/kernels.csv"
active=$("$build/src/pairscreen-mt" --help | sed -n 's/.*this CPU runs: \([a-z0-9-]*\).*/\1/p')
# pairs/s of NAME at SAMPLES: the median over the repetitions.
rate() { grep "^\"$1/samples:$2/partners:16/real_time\"," "$work/kernels.csv" | awk -F, '{print $NF}' | median; }
for samples in 1000 5000 20000; do
  for pair in "avx2 lookup carry-save popcnt" "$active vpopcnt"; do
    set -- $pair
    kernel=$(rate "PairCountTile/$1" "$samples")
    [[ $kernel == nan ]] && continue
    floor=0
    for mix in "${@:2}"; do
      f=$(rate "Floor/$mix" "$samples")
      [[ $f != nan ]] && floor=$(awk -v a="$floor" -v b="$f" 'BEGIN {if (b + 0 > a + 0) print b; else print a}')
    done
    ratio=$(awk -v k="$kernel" -v f="$floor" 'BEGIN {printf "%.2f", (f > 0) ? k / f : 0}')
    row "kernel $1, n = $samples (pairs/s)" "$(printf '%.3g, floor %.3g (%s)' "$kernel" "$floor" "$ratio")" \
        "1.25 x before, or the floor" "$(met "$ratio" 0.95)"
  done
done

# ---- Large cohorts and all cores ------------------------------------------------------------
"$build/bench/screen_rate_bench" --sizes "$small,$cohorts" --repeats $repeats --threads "$threads" --tile-stride $cohortStride \
  >"$work/cohorts.txt"
# Column COLUMN (1-based, | separated) of the row of size SIZE.
column() { awk -F'|' -v size="$1" -v c="$2" '$2 ~ "^ *"size" *$" {gsub(/ /, "", $(c + 1)); print $(c + 1)}' "$work/cohorts.txt"; }
base=$(column "${small/x/ x }" 5)
baseT=$(awk -v r="$(column "${small/x/ x }" 8)" -v n="${small%x*}" 'BEGIN {print r * n}')
for size in ${cohorts//,/ }; do
  one=$(column "${size/x/ x }" 5)
  all=$(awk -v r="$(column "${size/x/ x }" 8)" -v n="${size%x*}" 'BEGIN {print r * n}')
  share=$(awk -v a="$one" -v b="$base" 'BEGIN {printf "%.0f", 100 * a / b}')
  shareT=$(awk -v a="$all" -v b="$baseT" 'BEGIN {printf "%.0f", 100 * a / b}')
  row "n = ${size%x*}, 1 thread (pair-samples/s)" "$(printf '%.3g, %s%% of n = %s' "$one" "$share" "${small%x*}")" \
      ">= 85% of n = ${small%x*}" "$(met "$share" 85)"
  row "n = ${size%x*}, $threads threads (pair-samples/s)" "$(printf '%.3g, %s%% of n = %s' "$all" "$shareT" "${small%x*}")" \
      ">= 85% of n = ${small%x*}" "$(met "$shareT" 85)"
done
"$build/bench/screen_rate_bench" --sizes "$wide" --repeats $repeats --threads "$threads" --tile-stride $stride \
  >"$work/wide.txt"
efficiency=$(awk -F'|' '$2 ~ /^ *[0-9]/ {gsub(/[ %]/, "", $10); print $10}' "$work/wide.txt")
cpuEfficiency=$(awk -F'|' '$2 ~ /^ *[0-9]/ {gsub(/[ %]/, "", $11); print $11}' "$work/wide.txt")
row "$wide, $threads threads (screen efficiency)" "${efficiency}% of $threads x 1 thread" ">= 90%" "$(met "$efficiency" 90)"
row "$wide, $threads threads (per CPU second)" "${cpuEfficiency}% of 1 thread" "(the same, load left out)" "$(met "$cpuEfficiency" 90)"
# Where the loss is: the counting kernel alone over the same tiles on T threads, and the
# host's ceiling (one small cached tile counted per thread, T at once against one alone).
wideColumn() { awk -F'|' -v c="$1" '$2 ~ /^ *[0-9]/ {gsub(/[ %]/, "", $(c + 1)); print $(c + 1)}' "$work/wide.txt"; }
kernelEfficiency=$(wideColumn 12)
ceiling=$(wideColumn 14)
ofCeiling=$(wideColumn 15)
row "$wide, $threads threads (kernel alone)" "${kernelEfficiency}% of $threads x 1 thread" "(no target: where the loss is)" "-"
row "host ceiling for counting on $threads threads" "${ceiling}% of $threads x 1 thread" "(no target: the host's)" "-"
row "$wide, $threads threads (screen / ceiling)" "${ofCeiling}% of the host ceiling" ">= 90% (the program's part)" "$(met "$ofCeiling" 90)"

# ---- Text -----------------------------------------------------------------------------------
for round in $(seq 1 $repeats); do
  "$build/bench/whole_run_bench" --sizes "$text" --engines mt1,mt 2>/dev/null | awk '$2 == "load" {print $1, $4}'
done >"$work/text.txt"
for engine in mt1 "mt($threads)"; do
  mbs=$(awk -v e="$engine" '$1 == e {print $2}' "$work/text.txt" | median)
  target=$([[ $engine == mt1 ]] && echo 300 || echo 2000)
  row "text read $text, $engine (MB/s, warm cache)" "$mbs" ">= $target" "$(met "$mbs" "$target")"
done

# ---- Shards ---------------------------------------------------------------------------------
mkdir "$work/shards"
"$build/tools/make-dataset" --out "$work/shards" --format bed --samples "${shard%x*}" --snps "${shard#*x}" \
  --missing 0.02 --seed 5 >/dev/null
"$(dirname "$0")/shard_memory.sh" "$build" "$work/shards" >"$work/shards.txt"
read -r whole largest <"$work/shards.txt"
share=$(awk -v a="$largest" -v b="$whole" 'BEGIN {printf "%.1f", 100 * a / b}')
row "largest of 16 shards, $shard (peak RSS)" "$((largest / 1024)) MiB, ${share}% of $((whole / 1024)) MiB" "<= 40% of the whole run" \
    "$(awk -v s="$share" 'BEGIN {print (s + 0 <= 40) ? "met" : "not"}')"

# ---- A set against every SNP ---------------------------------------------------------------
mkdir "$work/sets"
SAMPLES=${setScan%%x*} SNPS=${setScan#*x} SET=$setSize RUNS=$repeats THREADS=$threads \
  "$(dirname "$0")/set_scan_bench.sh" "$work/sets" "$build" >"$work/sets.txt"
setRatio=$(sed -n 's/.*ratio \([0-9.]*\).*/\1/p' "$work/sets.txt")
row "set of $setSize vs ${setScan#*x}, n = ${setScan%%x*}, $threads threads (pairs/s)" "${setRatio} x the plain screen's rate" ">= 0.95 x the plain screen" \
    "$(met "$setRatio" 0.95)"

echo "pairscreen targets on $(lscpu | sed -n 's/^Model name: *//p'), $threads CPUs, counting kernel $active;" \
  "load average $loadBefore at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '| %-44s | %-28s | %-28s | %-4s |\n' "figure" "measured (median)" "target" ""
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..30})" "$(printf -- '-%.0s' {1..30})" "------"
printf '%s\n' "${rows[@]}"
