#!/usr/bin/env bash
# Formats every C++ source the project tracks with the root .clang-format.
# Usage: scripts/format.sh          rewrite the files in place
#        scripts/format.sh --check  change nothing; fail listing the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format

mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  differing=()
  for f in "${sources[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      differing+=("$f")
    fi
  done
  if [ ${#differing[@]} -ne 0 ]; then
    echo "These files differ from .clang-format (run scripts/format.sh):"
    printf '  %s\n' "${differing[@]}"
    exit 1
  fi
  echo "formatting: ${#sources[@]} files match .clang-format"
else
  clang-format -i "${sources[@]}"
fi
