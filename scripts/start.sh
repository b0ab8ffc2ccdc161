#!/usr/bin/env bash
# Builds the two programs and starts the window. It installs only what they need to build and
# run (no test bed) and builds no test; the program writes its files beside itself in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset default -DPV_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target proxyverify proxyverify-cli
exec ./build/proxyverify
