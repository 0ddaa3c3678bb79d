#!/usr/bin/env bash
# What the named tables, --top N and --report cost pairscreen-mt: interleaved runs on one
# generated text data set; whole-run wall seconds, the process's CPU seconds (user and
# system: steadier than wall time on a shared machine) and, where there is a run log, its
# screening seconds. Prints one line per run, then the medians.
#   bench/table_overhead.sh BUILD_DIR DATA_DIR [SAMPLES SNPS RUNS TOP]
set -euo pipefail
build=$(cd "$1" && pwd) data=$2 samples=${3:-5000} snps=${4:-50000} runs=${5:-5} top=${6:-1000}
mt=$build/src/pairscreen-mt
if [ ! -f "$data/filenamelist.txt" ]; then
  "$build/tools/make-dataset" --out "$data" --samples "$samples" --snps "$snps" --planted 4 --files 4 > /dev/null
fi
cd "$data"
results=$(mktemp)
one() {  # label, then the options
  local label=$1; shift
  local start end screen="-" cpu
  start=$(date +%s.%N)
  cpu=$( { TIMEFORMAT='%U %S'; time "$mt" --no-progress "$@" > /dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}')
  end=$(date +%s.%N)
  if [ -f ov.log ]; then screen=$(awk '/^seconds screening:/ {print $3}' ov.log); fi
  rm -f ov.*
  echo "$label $(echo "$end - $start" | bc) $screen $cpu" | tee -a "$results"
}
for run in $(seq "$runs"); do
  one plain
  one out --out ov
  one out-top --out ov --top "$top"
  one out-report --out ov --report
done
median() {  # of column $1 of the runs labelled $2
  awk -v c="$1" -v l="$2" '$1 == l {print $c}' "$results" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
echo "# medians: label, whole-run seconds, screening seconds, CPU seconds"
for label in plain out out-top out-report; do
  echo "$label $(median 2 "$label") $(median 3 "$label") $(median 4 "$label")"
done
rm -f "$results"
