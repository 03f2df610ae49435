#!/usr/bin/env bash
# Installs what is missing, builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (the fuzz targets replay their corpora), then
# fuzzes every target briefly (scripts/fuzz.sh) and runs the threaded tests under
# ThreadSanitizer (scripts/tsan.sh). Everything runs with a temporary folder and a runtime folder
# (XDG_RUNTIME_DIR) of its own, which must both be empty at the end: a test removes what it
# creates. A failure does not stop the run: it ends with the test rows that were skipped, and why
# (a row that needs root, as a normal user), read from the test programs' XML reports in
# build-test/test-reports/, and fails when any step failed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
# Line tables only: enough for the sanitizers' stack traces, and much quicker to build. No
# benchmarks: no test runs them, and run.sh's optimised build makes them.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DZV_SANITIZE=ON \
  -DZV_BUILD_BENCH=OFF
cmake --build build-test -j"$jobs"

# The fuzz targets and the ThreadSanitizer programs are built while the tests run, at the lowest
# priority: the tests leave the processors idle for much of their time (timers, sockets, child
# processes), and the builds take only what the tests leave. fuzz.sh and tsan.sh then find their
# programs built. Started before the tests' own temporary and runtime folders are set.
prebuild_log=$PWD/build-test/prebuild.log
(
  nice -n 19 env ZV_BUILD_ONLY=1 ./scripts/fuzz.sh &&
    nice -n 19 env ZV_BUILD_ONLY=1 ./scripts/tsan.sh
) > "$prebuild_log" 2>&1 &
prebuild=$!

temp=$(mktemp -d "${TMPDIR:-/tmp}/zv-test-XXXXXX")
# A runtime folder of the tests' own, not the session's (where Qt and the sound libraries keep
# their sockets), so that what a test leaves there is seen; without any, Qt would make one below
# the temporary folder.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/zv-runtime-XXXXXX")
chmod 0700 "$runtime"
# Where ALSA's PulseAudio plugin is installed (a PulseAudio or PipeWire desktop), the audio
# tests' search for devices asks the sound server through PulseAudio's client library, which
# makes the folder "pulse" in the runtime folder to find the server's socket there. That library
# is sent to the session's such folder, whose server then takes the device tests as before, or,
# where there is none, to a folder of its own.
pulse=
if [ -z "${PULSE_RUNTIME_PATH:-}" ]; then
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR/pulse" ]; then
    export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
  else
    pulse=$(mktemp -d "${TMPDIR:-/tmp}/zv-pulse-XXXXXX")
    export PULSE_RUNTIME_PATH=$pulse
  fi
fi
trap 'rm -rf "$temp" "$runtime" ${pulse:+"$pulse"}' EXIT
export TMPDIR=$temp TEST_TMPDIR=$temp XDG_RUNTIME_DIR=$runtime
# Each test program writes its report here (one file per program, named after it); one left
# from an earlier run would tell of rows that did not run this time.
reports=$PWD/build-test/test-reports
rm -rf "$reports"
mkdir -p "$reports"

status=0
(
  cd build-test || exit
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/../scripts/lsan.supp
  export GTEST_OUTPUT=xml:$reports/tests/
  ctest --output-on-failure -j"$jobs" --no-tests=error
) || status=1
# A build that failed here is built again, and told, by the script itself.
wait "$prebuild" || tail -n 40 "$prebuild_log"
./scripts/fuzz.sh 20 || status=1
GTEST_OUTPUT=xml:$reports/tsan/ ./scripts/tsan.sh || status=1

check_empty() {
  local left
  left=$(find "$1" -mindepth 1 -maxdepth 1) || left="(it cannot be read)"
  if [ -n "$left" ]; then
    echo "The tests left these in the $2:"
    echo "$left"
    status=1
  fi
}
check_empty "$temp" "temporary folder"
check_empty "$runtime" "runtime folder (XDG_RUNTIME_DIR)"

echo "== Test rows that did not run"
python3 scripts/skipped-rows.py "ctest=$reports/tests" "tsan.sh=$reports/tsan" || status=1
exit $status
