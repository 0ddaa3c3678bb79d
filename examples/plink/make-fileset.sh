#!/bin/sh
# How the bundled fileset was made (run once from the repository's top folder, after a
# build; the files are committed, so nobody needs to run it again):
#   study.bed, study.bim, study.fam  600 samples, 400 SNPs, 1% missing calls, two planted
#                                     interacting pairs (planted.txt: 41 280, 128 395)
#   study.covar                       two covariates per sample, AGE and PC1, from awk's
#                                     seeded random numbers (no effect on the phenotype)
set -eu
out=examples/plink
build/tools/make-dataset --out "$out" --samples 600 --snps 400 --planted 2 --format bed \
    --missing 0.01 --prefix study --seed 26
awk 'BEGIN { srand(26); print "#FID\tIID\tAGE\tPC1" }
     { printf "%s\t%s\t%d\t%.4f\n", $1, $2, 30 + int(rand() * 40), rand() - 0.5 }' \
    "$out/study.fam" > "$out/study.covar"
