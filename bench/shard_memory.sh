#!/usr/bin/env bash
# Peak resident memory (kB) of the whole run and of the largest of 16 shards, one thread
# each, on the PLINK fileset DIR/data: prints "WHOLE LARGEST". Leaves whole.* and s.* in DIR.
#   bench/shard_memory.sh BUILD_DIR DIR
set -euo pipefail
mt="$(cd "${1:?build directory}" && pwd)/src/pairscreen-mt"
cd "${2:?data directory}"
whole=$(/usr/bin/time -f "%M" "$mt" --bfile data --out whole --threads 1 --no-progress 2>&1 >/dev/null | tail -1)
largest=0
for k in $(seq 1 16); do
  kb=$(/usr/bin/time -f "%M" "$mt" --bfile data --out s --threads 1 --no-progress --shard "$k/16" 2>&1 >/dev/null | tail -1)
  [ "$kb" -gt "$largest" ] && largest=$kb
done
echo "$whole $largest"
