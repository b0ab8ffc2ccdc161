#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 30) on its seed
# corpus (fuzz/corpus/<first word of the target name>). New inputs go to a scratch directory, so
# the tree's corpus stays as committed. Any crash, leak, hang or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/deps.sh build test clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
shopt -s nullglob
targets=(build-fuzz/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built"; exit 1; fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds="fuzz/corpus/${name%%_*}"
  mkdir -p "$scratch/$name"
  echo "== fuzzing $name for ${seconds}s (seeds: $seeds)"
  status=0
  (cd "$scratch" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 "$scratch/$name" "$OLDPWD/$seeds") >"$scratch/$name.log" 2>&1 || status=$?
  tail -n 12 "$scratch/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "$name failed (status $status); its finding is in the log above"
    cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* . 2>/dev/null || true
    exit 1
  fi
done
echo "fuzzing: all targets ran clean"
