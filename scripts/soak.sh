#!/usr/bin/env bash
# The hostile soak on the real window (tests/soak/window_soak): 20,000 proxies of every kind the
# test bed plays, 1000 workers, pause, stop, a second run, and the program killed part-way. Runs
# in the default build and then under ASan+UBSan; any failure, hang or sanitizer report fails it.
# Each run has a process group of its own, ended after it (scripts/run_in_group.sh), so that the
# proxies it started as child processes (tinyproxy, microsocks) go with it also when its hang
# detector aborts it.
# Usage: scripts/soak.sh [preset...]   (default: default asan)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan)
export QT_QPA_PLATFORM=offscreen
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DPV_BUILD_TESTS=ON ${PV_CMAKE_ARGS:-} >/dev/null
  cmake --build --preset "$preset" --target window_soak
  build=build
  [ "$preset" != default ] && build="build-$preset"
  echo "== soak ($preset)"
  status=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    scripts/run_in_group.sh "$build/tests/soak/window_soak" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "soak ($preset) failed (status $status)"
    exit 1
  fi
done
echo "soak: every run ended clean"
