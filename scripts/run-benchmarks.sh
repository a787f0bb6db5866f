#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each, printing its figures. They
# measure; they never fail a build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMCLIENT_BENCH=ON -DCAMCLIENT_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs"
shopt -s nullglob
for bench in build/bench/bench/*; do
  [[ -f "$bench" && -x "$bench" ]] || continue
  if [[ -n "${BENCH:-}" && "$(basename "$bench")" != "$BENCH" ]]; then continue; fi
  echo "== $(basename "$bench")"
  bash scripts/test-session.sh "$bench" || echo "(benchmark $(basename "$bench") exited with $?)"
done
