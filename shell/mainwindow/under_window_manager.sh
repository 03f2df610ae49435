#!/usr/bin/env bash
# Runs a test program on a display server of its own under a window manager (Xvfb and
# openbox), where windows get frames and are placed as on a desktop. Without them the program
# runs as it is, and its tests that need a window manager skip, saying why.
set -u
program=$1
shift
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1; then
  exec "$program" "$@"
fi

number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -f "$number"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  sleep 0.05
done
if [ ! -s "$number" ]; then
  echo "Xvfb did not start"
  exit 1
fi
export DISPLAY=:$(head -n 1 "$number")
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager announces itself on the root window once it manages windows.
if command -v xprop >/dev/null 2>&1; then
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
else
  sleep 1
fi
QT_QPA_PLATFORM=xcb ZV_WINDOW_MANAGER=openbox "$program" "$@"
