#!/usr/bin/env bash
# Builds everything and runs the whole test suite (headless: Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
preset="${PV_PRESET:-default}"
cmake --preset "$preset" -DPV_BUILD_TESTS=ON ${PV_CMAKE_ARGS:-}
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset"
