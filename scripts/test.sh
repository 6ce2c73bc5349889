#!/usr/bin/env bash
# Sets up the machine, builds Quarnyx in Release (warnings are errors) and runs the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${QUARNYX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARNYX_WERROR=ON -DQUARNYX_TESTS=ON -DQUARNYX_BENCH=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
