#!/usr/bin/env bash
# Builds the test tree (g++, AddressSanitizer + UndefinedBehaviorSanitizer,
# warnings as errors) and the fuzz tree (clang, libFuzzer), then runs every
# test through CTest inside a private test session (scripts/test-session.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCAMCLIENT_SANITIZE=ON -DCAMCLIENT_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAMCLIENT_FUZZ=ON -DCAMCLIENT_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
bash scripts/test-session.sh ctest --test-dir build/test -j "$jobs" --output-on-failure \
  --no-tests=error ${CTEST_ARGS:-} || status=$?
if [[ -n "$(ls build/fuzz/bin 2>/dev/null)" ]]; then
  ctest --test-dir build/fuzz -j "$jobs" --output-on-failure ${CTEST_ARGS:-} || status=$?
fi
exit $status
