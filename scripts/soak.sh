#!/usr/bin/env bash
# The hostile soak on the real window (tests/soak/window_soak): 20,000 proxies of every kind the
# test bed plays, 1000 workers, pause, stop, a second run, and the program killed part-way. Runs
# in the default build and then under ASan+UBSan; any failure, hang or sanitizer report fails it.
# Usage: scripts/soak.sh [preset...]   (default: default asan)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan)
export QT_QPA_PLATFORM=offscreen
for preset in "${presets[@]}"; do
  cmake --preset "$preset" ${PV_CMAKE_ARGS:-} >/dev/null
  cmake --build --preset "$preset" --target window_soak
  build=build
  [ "$preset" != default ] && build="build-$preset"
  echo "== soak ($preset)"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/tests/soak/window_soak"
done
echo "soak: every run ended clean"
