#!/bin/sh
# Measures pairscreen-mt --vcf against --bfile of the same genotypes, on every core,
# warm cache: 5000 samples x 100000 SNPs, 1% of calls missing (make-dataset --format
# bed, vcf and bcf of one seed). Each run reads the input and screens no pair
# (--marginal-gate -1); its input seconds are the run log's "seconds reading the shape"
# plus "seconds loading". Runs of the cases are interleaved, so that the load of a shared
# machine falls on all of them alike; the script prints each run, then the median of
# each case, the VCF's rate in MB/s of uncompressed text and each case's ratio to the
# --bfile median.
#   bfile        the PLINK fileset
#   vcf-index    data.vcf.gz with its .csi: read by regions, one reader a thread
#   vcf-stream   the same file without an index: one reader on htslib's threads
#   bcf-index    data.bcf with its .csi
#   bcf-stream   the same without an index: its blocks decompressed in chunks by the
#                threads, each through an htslib reader of its own
#   vcf-1thread  data.vcf.gz on one thread (our parser's own rate)
#
# Usage: bench/vcf_bench.sh BUILD_DIR [WORK_DIR] [RUNS]
#   BUILD_DIR  a Release build (holds src/pairscreen-mt and tools/make-dataset)
#   WORK_DIR   where the data sets go (default: a new directory under /tmp; about 0.5 GB)
#   RUNS       runs of each case (default 5; vcf-1thread runs once)
set -eu

build=${1:?usage: vcf_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}
work=${2:-$(mktemp -d /tmp/vcf_bench.XXXXXX)}
runs=${3:-5}
mt=$build/src/pairscreen-mt
make_dataset=$build/tools/make-dataset
data=$work/data
mkdir -p "$data" "$work/stream"

for format in bed vcf bcf; do
  if [ ! -f "$data/data.$format" ] && [ ! -f "$data/data.$format.gz" ]; then
    "$make_dataset" --out "$data" --samples 5000 --snps 100000 --missing 0.01 --seed 3 --format "$format" >/dev/null
  fi
done
ln -f "$data/data.vcf.gz" "$work/stream/data.vcf.gz"
ln -f "$data/data.bcf" "$work/stream/data.bcf"
text_bytes=$(gzip -dc "$data/data.vcf.gz" | wc -c)
echo "uncompressed VCF text: $text_bytes bytes; data.vcf.gz $(stat -c %s "$data/data.vcf.gz"), data.bcf $(stat -c %s "$data/data.bcf"), data.bed $(stat -c %s "$data/data.bed") bytes"
cat "$data"/* >/dev/null  # warm the page cache

# Input seconds of one run of case $1.
input_seconds() {
  case $1 in
    bfile) input="--bfile $data/data" ;;
    vcf-index) input="--vcf $data/data.vcf.gz" ;;
    vcf-stream) input="--vcf $work/stream/data.vcf.gz" ;;
    bcf-index) input="--vcf $data/data.bcf" ;;
    bcf-stream) input="--vcf $work/stream/data.bcf" ;;
    vcf-1thread) input="--vcf $data/data.vcf.gz --threads 1" ;;
  esac
  # shellcheck disable=SC2086
  "$mt" $input --pheno "$data/data.pheno" --pheno-name PHENO --out "$work/out-$1" --marginal-gate -1 >/dev/null 2>&1
  awk '/^seconds reading the shape: / { s += $5 } /^seconds loading: / { s += $3 } END { printf "%.3f\n", s }' \
    "$work/out-$1.log"
}

cases="bfile vcf-index vcf-stream bcf-index bcf-stream"
: >"$work/times"
i=1
while [ "$i" -le "$runs" ]; do
  for c in $cases; do
    s=$(input_seconds "$c")
    echo "run $i $c: $s s"
    echo "$c $s" >>"$work/times"
  done
  i=$((i + 1))
done
s=$(input_seconds vcf-1thread)
echo "run 1 vcf-1thread: $s s"
echo "vcf-1thread $s" >>"$work/times"

median() { awk -v c="$1" '$1 == c { print $2 }' "$work/times" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bfile=$(median bfile)
for c in $cases vcf-1thread; do
  m=$(median "$c")
  awk -v c="$c" -v m="$m" -v b="$bfile" -v t="$text_bytes" 'BEGIN {
    line = sprintf("median %-11s %.3f s, %.2f x bfile", c, m, m / b)
    if (c ~ /^vcf/) line = line sprintf(", %.0f MB/s of VCF text", t / m / 1e6)
    print line }'
done
echo "data sets kept in $work"
