#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and starts the emulator.
# Arguments are passed to it (a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
if [ ! -x build/bin/zoravex3 ]; then
  echo "The emulator is not built yet; the programs that are stand in build/bin."
  exit 0
fi
exec build/bin/zoravex3 "$@"
