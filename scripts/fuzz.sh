#!/usr/bin/env bash
# Builds every fuzz target as a libFuzzer program (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for the given seconds (60 when not
# given) on a working copy of its corpus, as many at a time as there are cores (ZV_FUZZ_JOBS
# sets another number). A crash, hang, leak or sanitizer report fails the run; the input that
# caused it is kept in build-fuzz/findings/. Fix the code, then add the input to the target's
# corpus folder, where the test build replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${ZV_FUZZ_JOBS:-$(nproc)}
./scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DZV_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
# ZV_BUILD_ONLY=1: build, and run nothing (test.sh builds so while its tests run).
[ "${ZV_BUILD_ONLY:-}" = 1 ] && exit 0

root=$PWD/build-fuzz
mkdir -p "$root/findings" "$root/logs"
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its corpus folders are read, the new inputs go to a working folder of its own.
# The targets write the files they read into their temporary folder; it lies in memory
# (/dev/shm) when there is room there, as a disk's flushes would slow them many times over.
# What a target leaves in its temporary folder fails it.
run_target() {
  local name=$1 seconds=$2 root=$3
  local work scratch corpora status=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/zv-fuzz-$name-XXXXXX")
  if [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 262144 ]; then
    scratch=$(mktemp -d "/dev/shm/zv-fuzz-$name-XXXXXX")
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv-fuzz-$name-tmp-XXXXXX")
  fi
  mapfile -t corpora < "$root/fuzz/$name.corpus"
  TMPDIR=$scratch "$root/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$root/findings/$name-" "$work" "${corpora[@]}" > "$root/logs/$name.log" 2>&1 || status=$?
  local left
  left=$(find "$scratch" -mindepth 1 -maxdepth 1)
  rm -rf "$work" "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "$name: FAILED (exit $status), the log's end:"
    tail -n 40 "$root/logs/$name.log"
    return 1
  fi
  if [ -n "$left" ]; then
    echo "$name: FAILED, it left files in its temporary folder: $left"
    return 1
  fi
  echo "$name: $(grep -o 'Done [0-9]* runs' "$root/logs/$name.log" || echo 'done')"
}
export -f run_target

targets=()
for f in "$root"/fuzz/*.corpus; do
  targets+=("$(basename "$f" .corpus)")
done
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$root"
