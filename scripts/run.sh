#!/usr/bin/env bash
# Sets up the machine, builds Quarnyx in Release and plays it in a window.
# Extra arguments go to the game (see `quarnyx --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${QUARNYX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARNYX_TESTS=OFF -DQUARNYX_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target quarnyx
exec "$build/app/quarnyx" "$@"
