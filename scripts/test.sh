#!/usr/bin/env bash
# Installs what is missing, builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (the fuzz targets replay their corpora), then
# fuzzes every target briefly (scripts/fuzz.sh) and runs the threaded tests under
# ThreadSanitizer (scripts/tsan.sh). Everything runs with a temporary folder of its own, which
# must be empty at the end: a test removes what it creates.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
# Line tables only: enough for the sanitizers' stack traces, and much quicker to build.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DZV_SANITIZE=ON
cmake --build build-test -j"$jobs"

temp=$(mktemp -d "${TMPDIR:-/tmp}/zv-test-XXXXXX")
# Qt makes its runtime folder below the temporary folder when the session has none.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/zv-runtime-XXXXXX")
trap 'rm -rf "$temp" "$runtime"' EXIT
export TMPDIR=$temp TEST_TMPDIR=$temp
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}

(
  cd build-test
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/../scripts/lsan.supp
  ctest --output-on-failure -j"$jobs" --no-tests=error
)
./scripts/fuzz.sh 20
./scripts/tsan.sh

left=$(find "$temp" -mindepth 1 -maxdepth 1)
if [ -n "$left" ]; then
  echo "The tests left these in the temporary folder:"
  echo "$left"
  exit 1
fi
