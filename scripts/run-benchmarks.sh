#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each (or only BENCH=<name>),
# printing its figures. They measure; they never fail a build.
#
# The benchmarks built on Google Benchmark print "***WARNING*** Library was
# built as DEBUG": Debian's package of the library is built that way; the
# line is about the library, our benchmark code is built in Release.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMCLIENT_BENCH=ON -DCAMCLIENT_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs"
shopt -s nullglob
benches=()
for bench in build/bench/bench/*; do
  [[ -f "$bench" && -x "$bench" ]] && benches+=("$bench")
done
if [[ -n "${BENCH:-}" ]]; then
  chosen=()
  for bench in "${benches[@]}"; do
    [[ "$(basename "$bench")" == "$BENCH" ]] && chosen+=("$bench")
  done
  if [[ ${#chosen[@]} -eq 0 ]]; then
    echo "run-benchmarks: no benchmark named '$BENCH'; there are:" >&2
    for bench in "${benches[@]}"; do echo "  $(basename "$bench")" >&2; done
    exit 2
  fi
  benches=("${chosen[@]}")
fi
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  bash scripts/test-session.sh "$bench" || echo "(benchmark $(basename "$bench") exited with $?)"
done
