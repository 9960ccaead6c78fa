#!/usr/bin/env bash
# run-bounded.sh FUZZER CORPUS WORK [libFuzzer options...]
# A deterministic run for the test suite: the seed corpus (read, never
# written), then the given number of inputs from seed 1. New inputs and any
# crash go to WORK, emptied first, so every run starts from the same corpus.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/new"
exec "$fuzzer" -seed=1 -timeout=30 -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/new" "$corpus"
