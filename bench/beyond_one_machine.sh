#!/usr/bin/env bash
# Shards and ranks: the balance and peak memory of 16 shards against the whole run
# (--bfile, n = 20000, p = 20000 with missing calls), and the screening rate of
# pairscreen-mpi 4 ranks x 4 threads against pairscreen-mt 16 threads (n = 5000,
# p = 50000), in interleaved runs.
#   bench/beyond_one_machine.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mt="$build/src/pairscreen-mt"
mpi="$build/src/pairscreen-mpi"
root=""
[ "$(id -u)" -eq 0 ] && root="--allow-run-as-root"

mkdir "$work/memory"
"$build/tools/make-dataset" --out "$work/memory" --format bed --samples 20000 --snps 20000 --missing 0.02 --seed 5 >/dev/null
read -r whole largest < <("$(dirname "$0")/shard_memory.sh" "$build" "$work/memory")
echo "peak RSS: whole run ${whole} kB, largest of 16 shards ${largest} kB ($((100 * largest / whole))%)"
cd "$work/memory"
"$mt" --merge s >/dev/null
grep "pairs tested" whole.log

if [ -x "$mpi" ]; then
  mkdir "$work/rate"
  "$build/tools/make-dataset" --out "$work/rate" --format bed --samples 5000 --snps 50000 --seed 9 >/dev/null
  cd "$work/rate"
  for round in $(seq 1 "$rounds"); do
    "$mt" --bfile data --out mt --threads 16 --no-progress >/dev/null
    mpirun $root --oversubscribe --bind-to none -np 4 "$mpi" --bfile data --out mpi --threads 4 --no-progress >/dev/null
    echo "round $round: mt 16 threads $(grep 'seconds screening' mt.log | cut -d' ' -f3) s," \
         "mpi 4 x 4 $(grep 'seconds screening' mpi.log | cut -d' ' -f3) s"
  done
fi
