#!/usr/bin/env bash
# Checks that the tracked sources are formatted (label "format"), builds the
# test tree (g++, AddressSanitizer + UndefinedBehaviorSanitizer, warnings as
# errors), the ThreadSanitizer tree (the SDK, platform and cloud tests) and
# the fuzz tree (clang, libFuzzer), then runs their tests through CTest inside
# a private test session (scripts/test-session.sh).
#
# CTEST_ARGS is handed to every CTest run. When it selects labels with -L
# (for instance CTEST_ARGS="-L model"), only the test binaries of those labels
# are built, and a tree none of whose tests the labels select is neither built
# nor run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
read -r -a ctest_args <<< "${CTEST_ARGS:-}"

# The label expressions of CTEST_ARGS; CTest runs a test when each of them
# matches one of its labels.
label_regexes=()
for ((i = 0; i < ${#ctest_args[@]}; ++i)); do
  case "${ctest_args[i]}" in
    -L | --label-regex) label_regexes+=("${ctest_args[i + 1]:-}"); ((++i)) ;;
    --label-regex=*) label_regexes+=("${ctest_args[i]#--label-regex=}") ;;
    -L?*) label_regexes+=("${ctest_args[i]#-L}") ;;
  esac
done

# Whether the labels asked for select a test labelled $1 (each test here
# carries one label: its folder, "fuzz", or "format" for the format check).
selected() {
  local regex
  for regex in "${label_regexes[@]}"; do
    [[ "$1" =~ $regex ]] || return 1
  done
  return 0
}

# The test binaries (tests/<folder>, labelled <folder>) that the labels select,
# out of those given; none when nothing is selected.
selected_binaries() {
  local folder
  for folder in "$@"; do
    if [[ -d "tests/$folder" ]] && selected "$folder"; then echo "${folder}_tests"; fi
  done
}
all_folders=(platform sdk model cloud session app home multiscreen)
tsan_folders=(sdk platform cloud)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0

if selected format; then
  bash scripts/check-format.sh || status=$?
fi

# build_tree DIR CMAKE-OPTION... [-- TARGET...]: configures DIR and builds the
# targets given, or everything when none is given.
build_tree() {
  local dir=$1 && shift
  local options=()
  while [[ $# -gt 0 && "$1" != -- ]]; do options+=("$1") && shift; done
  [[ $# -gt 0 ]] && shift
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  if [[ $# -eq 0 ]]; then
    cmake --build "$dir" -j "$jobs"
  else
    cmake --build "$dir" -j "$jobs" --target "$@"
  fi
}

mapfile -t test_targets < <(selected_binaries "${all_folders[@]}")
if [[ ${#label_regexes[@]} -eq 0 ]]; then
  test_targets=()  # everything, the application too
fi
if [[ ${#label_regexes[@]} -eq 0 || ${#test_targets[@]} -gt 0 ]]; then
  # The benchmarks are built with it (and not run), so they never stop compiling.
  build_tree build/test -DCMAKE_BUILD_TYPE=Debug -DCAMCLIENT_SANITIZE=ON -DCAMCLIENT_WERROR=ON \
    -DCAMCLIENT_BENCH=ON -- "${test_targets[@]}"
  bash scripts/test-session.sh ctest --test-dir build/test -j "$jobs" --output-on-failure \
    --no-tests=error "${ctest_args[@]}" || status=$?
fi

# Races in the threaded lower layers are caught when they are written. The
# suppressions cover only system libraries that are not instrumented.
mapfile -t tsan_targets < <(selected_binaries "${tsan_folders[@]}")
if [[ ${#tsan_targets[@]} -gt 0 ]]; then
  build_tree build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMCLIENT_TSAN=ON -- "${tsan_targets[@]}"
  # Without a label, the three tsan labels; with one, its selection among them.
  tsan_labels=(-L "^($(IFS='|'; echo "${tsan_folders[*]}"))\$")
  TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    bash scripts/test-session.sh ctest --test-dir build/tsan -j "$jobs" --output-on-failure \
    --no-tests=error "${tsan_labels[@]}" "${ctest_args[@]}" || status=$?
fi

if selected fuzz; then
  CC=clang CXX=clang++ build_tree build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMCLIENT_FUZZ=ON -DCAMCLIENT_WERROR=ON --
  if [[ -n "$(ls build/fuzz/bin 2>/dev/null)" ]]; then
    ctest --test-dir build/fuzz -j "$jobs" --output-on-failure "${ctest_args[@]}" || status=$?
  fi
fi
exit $status
