#!/usr/bin/env bash
# Builds the program and starts it. The program writes its files beside itself in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target proxyverify proxyverify-cli
exec ./build/proxyverify
