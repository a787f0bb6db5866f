#!/usr/bin/env bash
# run-fuzzer.sh <binary> <work-corpus> <seed-corpus> <seconds>
# Runs one libFuzzer target for a bounded time; a crash, leak or sanitizer
# report fails the run and leaves the reproducer beside the work corpus.
set -euo pipefail
binary=$1 work=$2 seeds=$3 seconds=$4
mkdir -p "$work"
args=("$work")
[[ -d "$seeds" ]] && args+=("$seeds")
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "${args[@]}"
