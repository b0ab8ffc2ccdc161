#!/usr/bin/env bash
# Builds the two programs and starts the window. It installs only what they need to build and
# run (no test bed) and builds no test; the program writes its files beside itself in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset default -DPV_BUILD_TESTS=OFF >/dev/null
# The guide too: 关于栗鸮 opens it from beside the program.
cmake --build --preset default --target proxyverify proxyverify-cli proxyverify-guide
exec ./build/proxyverify
