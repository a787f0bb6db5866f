#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes of
# it with the repository's .clang-format, so formatting never shows up in a
# diff. `clang-format -i FILE...` mends what it reports.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "check-format: no tracked sources found" >&2
  exit 1
fi
printf '%s\0' "${sources[@]}" | xargs -0 -n 64 -P "${JOBS:-$(nproc)}" clang-format --dry-run -Werror
