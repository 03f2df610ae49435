#!/usr/bin/env bash
# Measures how much of a core the emulator takes. Starts zoravex3 from a copy of the program
# folder on a display server of its own (Xvfb), as a PMD 85-2A with the given monitor ROM at
# 300 % and the settings' sound device (none under a bare server), lets the monitor reach its
# prompt, and reads the CPU time of the process and of each of its threads from /proc over a
# fixed span. With --dump it first types "dump 8000" into the monitor (xdotool), so the span
# measures a listing that scrolls the screen every frame. With --pause it presses the Pause key
# once the prompt shows, so the span measures a machine that stands.
#
#   scripts/measure-load.sh [--seconds N] [--warm-up N] [--dump | --pause] [--bin DIR] ROM
#
# --bin names a folder holding zoravex3, Zoravex.xml and Lang/ (default: build/bin, built first
# as scripts/run.sh builds it). Percentages are of one core.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
warmup=5
dump=false
pause=false
bin=
rom=
usage() {
  echo "usage: $0 [--seconds N] [--warm-up N] [--dump | --pause] [--bin DIR] MONITOR-ROM" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=${2:?}; shift 2 ;;
    --warm-up) warmup=${2:?}; shift 2 ;;
    --dump) dump=true; shift ;;
    --pause) pause=true; shift ;;
    --bin) bin=${2:?}; shift 2 ;;
    -*) usage ;;
    *) [ -z "$rom" ] || usage; rom=$1; shift ;;
  esac
done
[ -n "$rom" ] || usage
! $dump || ! $pause || usage
if [ ! -f "$rom" ] || [ ! -r "$rom" ]; then
  echo "The monitor ROM $rom cannot be read." >&2
  exit 1
fi
rom=$(realpath "$rom")
for tool in Xvfb $( ($dump || $pause) && echo xdotool); do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing." >&2
    exit 1
  fi
done

if [ -z "$bin" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
  cmake --build build --target zoravex3 >/dev/null
  bin=build/bin
fi
for file in zoravex3 Zoravex.xml Lang; do
  if [ ! -e "$bin/$file" ]; then
    echo "$bin has no $file." >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-load-XXXXXX")
xvfb=
emulator=
cleanup() {
  set +e
  [ -n "$emulator" ] && kill "$emulator" 2>/dev/null && wait "$emulator" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A folder of its own: the copy runs apart from any other emulator, with its own settings.
cp -r "$bin/zoravex3" "$bin/Zoravex.xml" "$bin/Lang" "$work/"
xmlrom=$(printf '%s' "$rom" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
sedrom=$(printf '%s' "$xmlrom" | sed -e 's/[\\|&]/\\&/g')
sed -i -e 's|<Model current="[^"]*"|<Model current="Model-2A"|' \
  -e "/<Model-2A[ >]/,/<\/Model-2A>/ s|<RomFile */>|<RomFile>$sedrom</RomFile>|" \
  -e "/<Model-2A[ >]/,/<\/Model-2A>/ s|<RomFile>[^<]*</RomFile>|<RomFile>$sedrom</RomFile>|" \
  -e 's|\(<Screen [^>]*\) size="[^"]*"|\1 size="triple"|' \
  "$work/Zoravex.xml"
if ! grep -qF "<RomFile>$xmlrom</RomFile>" "$work/Zoravex.xml"; then
  echo "Zoravex.xml in $bin has no Model-2A element to take the ROM." >&2
  exit 1
fi

number="$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$number" ] && break
  sleep 0.05
done
if [ ! -s "$number" ]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=:$(head -n 1 "$number")
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$work/zoravex3" >"$work/log" 2>&1 &
emulator=$!
sleep "$warmup"
if ! kill -0 "$emulator" 2>/dev/null; then
  echo "zoravex3 ended early:" >&2
  cat "$work/log" >&2
  exit 1
fi

# Holds a key down long enough for the emulated keyboard, scanned every 50 ms, to see it.
press() {
  xdotool keydown "$1"
  sleep "${2:-0.12}"
  xdotool keyup "$1"
  sleep 0.08
}
what="idle at the monitor's prompt"
if $dump || $pause; then
  window=$(xdotool search --sync --onlyvisible --pid "$emulator" | head -n 1)
  xdotool windowfocus --sync "$window"
fi
if $dump; then
  # The monitor reads commands in its caps mode.
  press Caps_Lock 0.15
  for key in d u m p space 8 0 0 0; do
    press "$key"
  done
  press Return 0.15
  sleep 1
  what="while \"dump 8000\" scrolls"
fi
if $pause; then
  # The main window toggles the run state when the key goes up.
  press Pause
  sleep 1
  what="paused at the monitor's prompt"
fi

# Thread times from schedstat (nanoseconds on the processor); the process's from stat, in clock
# ticks, which also keeps the time of threads that end during the span.
hz=$(getconf CLK_TCK)
threads() {
  local task
  for task in /proc/"$emulator"/task/*; do
    local tid=${task##*/} name run
    name=$(cat "$task/comm" 2>/dev/null) || continue
    run=$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null) || continue
    printf '%s\t%s\t%s\n' "$tid" "$run" "$name"
  done
}
process_ticks() {
  # Fields after the name in parentheses: utime and stime are the 12th and 13th.
  sed -e 's/^.*) //' "/proc/$emulator/stat" | awk '{ print $12 + $13 }'
}
before_threads=$(threads)
before_ticks=$(process_ticks)
start=$(date +%s%N)
sleep "$seconds"
after_threads=$(threads)
after_ticks=$(process_ticks)
end=$(date +%s%N)
if ! kill -0 "$emulator" 2>/dev/null; then
  echo "zoravex3 ended during the span." >&2
  exit 1
fi

awk -v pid="$emulator" -v span_ns=$((end - start)) -v ticks=$((after_ticks - before_ticks)) -v hz="$hz" \
  -v what="$what" -F'\t' '
  function pct(ns) { return 100 * ns / span_ns }
  NR == FNR { before[$1] = $2; next }
  {
    used = $2 - ($1 in before ? before[$1] : 0)
    tid[++n] = $1; name[n] = $3; ns[n] = used
  }
  END {
    printf "zoravex3 over %.1f s, %s (%% of one core):\n", span_ns / 1e9, what
    printf "  %-34s %6.2f%%\n", "whole process", 100 * ticks / hz / (span_ns / 1e9)
    for (i = 1; i <= n; ++i) {
      kind = tid[i] == pid ? "GUI" : name[i] == "zv-emulation" ? "emulation" : \
             name[i] == "QXcbEventQueue" ? "X events" : name[i] ~ /^Thread \(pooled\)/ ? "Qt pool" : "other"
      printf "  %-8s %-16s %-8s %6.2f%%\n", tid[i], name[i], kind, pct(ns[i])
      if (kind == "Qt pool") { pool += ns[i]; pools++ }
      if (kind == "Qt pool" || kind == "other") others += ns[i]
    }
    printf "  %-34s %6.2f%%\n", "Qt pool threads (" pools + 0 ")", pct(pool)
    printf "  %-34s %6.2f%%\n", "all but GUI, emulation, X events", pct(others)
  }' <(printf '%s\n' "$before_threads") <(printf '%s\n' "$after_threads")
