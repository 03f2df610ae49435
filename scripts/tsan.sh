#!/usr/bin/env bash
# Builds the test programs whose code runs on several threads with ThreadSanitizer in
# build-tsan/ and runs them; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each line: a test program and the tests of it that run (a GoogleTest filter).
programs=(
  "runtime_tests Thread.*"
  "tapehandshake_tests *"
  "tapebrowser_tests *"
  "printers_tests *"
  "sound_tests *"
  "mouse_tests *"
  "tarnwick_audio_tests *"
  "profiler_tests Thread.*"
  "debugger_tests Thread.*"
)

jobs=$(nproc)
./scripts/install-deps.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DZV_SANITIZE_THREAD=ON -DZV_BUILD_BENCH=OFF >/dev/null
names=()
for line in "${programs[@]}"; do
  names+=("${line%% *}")
done
cmake --build build-tsan -j"$jobs" --target "${names[@]}"
# ZV_BUILD_ONLY=1: build, and run nothing (test.sh builds so while its tests run).
[ "${ZV_BUILD_ONLY:-}" = 1 ] && exit 0

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# ThreadSanitizer needs the memory layout of a process without address randomisation on
# kernels that randomise more than it expects.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi
cd build-tsan/tests
status=0
for line in "${programs[@]}"; do
  read -r program filter <<< "$line"
  echo "== $program ($filter)"
  if ! "${norandom[@]}" "./$program" --gtest_filter="$filter" --gtest_brief=1; then
    echo "$program: FAILED under ThreadSanitizer"
    status=1
  fi
done
exit $status
